#pragma once

#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/TextRange.h"

#include <QtGlobal>

#include <limits>
#include <optional>
#include <vector>

namespace wendroft {

class AttributedString;
class ParagraphLayouter;

// Cuts a text into the paragraphs of a ParagraphList, each with an estimated height. A long text
// is cut a slice at a time: until it is whole, the list's last record stands for the rest of the
// text, not yet cut into paragraphs, as tall as what came before it makes likely.
class ParagraphIndexer
{
public:
    // Characters of a new text cut at once, many screens' worth: the rest waits for the first
    // paint and is cut in idle slices of kSlice, or when a lookup reaches it.
    static constexpr int kAtOnce = 128 * 1024;
    static constexpr int kSlice = 256 * 1024;
    // The characters whose paragraphs are listed at once while a slice is cut, at the least.
    static constexpr int kBatch = 64 * 1024;

    explicit ParagraphIndexer(ParagraphList& paragraphs)
        : m_paragraphs(paragraphs)
    { }

    void clear();
    // Cuts the text anew from its start, as it stands at the storage's character revision.
    void rebuild(
        ParagraphLayouter& layouter, const AttributedString& text, qreal width, quint64 revision);
    // Cuts about characters more of the rest into paragraphs; nothing above it moves. Returns the
    // top of what changed.
    qreal indexTail(
        ParagraphLayouter& layouter, const AttributedString& text, qreal width, int characters);

    bool isIndexing() const { return m_indexingTail; }
    bool isUnindexedTail(int paragraph) const
    {
        return m_indexingTail && paragraph == m_paragraphs.count() - 1;
    }
    // Where the rest not yet cut starts; only while indexing.
    int tailStart() const { return m_paragraphs.start(m_paragraphs.count() - 1); }
    // An edit reaching into the rest had all of it cut into paragraphs.
    void endTail() { m_indexingTail = false; }
    void setRevision(quint64 revision) { m_revision = revision; }

    // The paragraph holding location, from the index rather than by scanning the text; none
    // while the index has not seen the text's latest character revision or has not cut that far.
    std::optional<TextRange> paragraphRange(
        const AttributedString& text, quint64 revision, int location) const;

    // Paragraphs of these lengths from start, with estimated heights.
    static std::vector<ParagraphList::NewParagraph> estimated(
        ParagraphLayouter& layouter, const std::vector<int>& lengths, int start, qreal width);
    // The lengths of the paragraphs that make up span, which begins and ends at paragraph ends;
    // with enough, only those from its start that first cover at least that many characters.
    static std::vector<int> paragraphLengths(
        const AttributedString& text, TextRange span, int enough = std::numeric_limits<int>::max());
    static bool isParagraphEnd(const AttributedString& text, int position);

private:
    // Appends the paragraphs from from (a paragraph's start) up to the first paragraph end at or
    // after to; returns where they end.
    int append(
        ParagraphLayouter& layouter, const AttributedString& text, qreal width, int from, int to);
    void appendTail(const AttributedString& text, int from);

    ParagraphList& m_paragraphs;
    quint64 m_revision = 0; // the character revision the list reflects
    bool m_indexingTail = false; // the last record is the rest of the text, not a paragraph
};

} // namespace wendroft
