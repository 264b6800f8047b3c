#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QFont>

#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class LayoutManager;
class TextContainer;

// Turns one paragraph of a text into a ParagraphLayout: reads its runs, shapes it in a
// QTextLayout (attachments as U+2060 with absolute letter spacing as wide as their cells) and
// places its lines by the geometry model of LayoutManager.h. Also measures paragraphs for
// table columns and estimates heights of paragraphs not laid out.
class ParagraphLayouter
{
public:
    ParagraphLayouter(
        LayoutManager& manager, const AttributedString& text, const TextContainer& container);

    // Lays the paragraph out in the band [left, left + width) of the container; its first
    // line's fragment starts at y 0.
    std::unique_ptr<ParagraphLayout> layOut(TextRange paragraph, qreal left, qreal width);

    struct Widths
    {
        qreal natural = 0; // widest line without wrapping
        qreal minimum = 0; // widest unbreakable piece
    };
    Widths measure(TextRange paragraph);

    qreal estimateHeight(TextRange paragraph, qreal width);
    static LayoutSignature signature(const AttributedString& text, TextRange paragraph);

    static const QFont& defaultFont();
    static const ParagraphStyle& defaultStyle();
    static ParagraphStylePtr styleAt(const AttributedString& text, int index);
    static QFont fontOf(const Attributes& attributes);
    // The terminator's length at the end of the paragraph (0 for the text's last, open one).
    static int terminatorLength(const QString& text, TextRange paragraph);

private:
    struct Run
    {
        TextRange range; // from the paragraph's start
        Attributes attributes;
    };
    struct Attachment
    {
        int index = 0; // from the paragraph's start
        class TextAttachmentCell* cell = nullptr;
        qreal width = 0;
        QRectF frame; // y upwards from the baseline
    };
    struct Paragraph
    {
        TextRange range;
        int contentLength = 0;
        std::vector<Run> runs;
        ParagraphStylePtr style;
        std::vector<Attachment> attachments;
        PreeditSpan preedit;
        QString preeditText;
    };

    Paragraph read(TextRange range) const;
    std::unique_ptr<QTextLayout> shape(const Paragraph& paragraph) const;
    void breakLines(
        QTextLayout& layout, const ParagraphStyle& style, qreal left, qreal width) const;
    bool measureAttachments(
        Paragraph& paragraph, const QTextLayout& layout, qreal left, qreal width) const;
    void placeLines(const Paragraph& paragraph, ParagraphLayout& result, qreal left, qreal width);

    // What the last estimate read from its paragraph's first run: paragraphs whose first run
    // shares that run's attributes (a document's plain paragraphs often do) skip the lookups.
    struct EstimateBasis
    {
        Attributes attributes;
        ParagraphStylePtr style;
        qreal averageAdvance = 0;
        qreal lineHeight = 0;
    };
    const EstimateBasis& estimateBasis(int index);

    LayoutManager& m_manager;
    const AttributedString& m_text;
    const TextContainer& m_container;
    std::optional<EstimateBasis> m_estimateBasis;
};

} // namespace wendroft
