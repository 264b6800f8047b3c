#pragma once

#include "BlockModel/OutlineItem.h"
#include "Platform/Text/AttributedString.h"

#include <QList>
#include <QString>

namespace wendroft {

// Characters and words as the status bar shows them.
struct TextStatistics
{
    int characters = 0;
    int words = 0;
    friend bool operator==(const TextStatistics&, const TextStatistics&) = default;
};

// The counts of one piece of a text, with what joining it to its neighbours needs: whether its
// first character continues a word begun before it, and whether its last one leaves a word open.
struct TextPieceStatistics
{
    TextStatistics counts;
    bool startsInWord = false;
    bool endsInWord = false;
};

// What a document holds at a glance: its headings and its size. Pure: each reads only its
// argument, so it may run on any thread over a copy.
class DocumentOutline
{
public:
    static QList<OutlineItem> outline(const AttributedString& text);
    static TextStatistics statistics(const QString& markdown);
    // A piece that neither starts nor ends inside a surrogate pair.
    static TextPieceStatistics pieceStatistics(QStringView piece);
    // The rich text's words, leaving out what the reader does not read (a drawing's XML).
    static TextStatistics statistics(const AttributedString& text);
    // The same for a piece of the rich text that splits no surrogate pair: a word joins the
    // piece's neighbour only where one block runs across the piece's edge.
    static TextPieceStatistics pieceStatistics(const AttributedString& text, TextRange piece);
};

} // namespace wendroft
