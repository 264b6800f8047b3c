#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/ParagraphStyle.h"

#include <QFont>

#include <functional>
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
    // line's fragment starts at y 0. A long paragraph is laid out a piece at a time, and only
    // its first pieces keep their shaping; it may stop once its lines have the reach asked for.
    std::unique_ptr<ParagraphLayout> layOut(
        TextRange paragraph, qreal left, qreal width, const LayoutReach& reach = {});
    // Lays out more lines of a layout that stopped short, until they have the reach asked for.
    void extend(TextRange paragraph, qreal left, qreal width, ParagraphLayout& layout,
        const LayoutReach& reach);
    // Lays out again only the lines of a damaged layout that its damage reaches: from shortly
    // before the damage until a line starts where an old one did, after which the old lines
    // hold, moved. Of a layout that stopped short, no more lines than it had.
    std::unique_ptr<ParagraphLayout> relayOut(
        TextRange paragraph, qreal left, qreal width, std::unique_ptr<ParagraphLayout> old);
    // Shapes a piece whose shaping was freed, placing its lines where its boxes say.
    void reshape(TextRange paragraph, qreal left, qreal width, ParagraphLayout& layout, int piece);

    struct Widths
    {
        qreal natural = 0; // widest line without wrapping
        qreal minimum = 0; // widest unbreakable piece
    };
    // shaping, when given, takes the measure's shaping of a paragraph that fits one line, for
    // its layout to go on with (layOutMeasured): a cell is shaped once.
    Widths measure(TextRange paragraph, std::unique_ptr<QTextLayout>* shaping = nullptr);
    // Lays the paragraph out as layOut does, on the line of its measure's shaping when it fits
    // the band on one line.
    std::unique_ptr<ParagraphLayout> layOutMeasured(
        TextRange paragraph, qreal left, qreal width, std::unique_ptr<QTextLayout> shaping);
    // Without shaping, for a paragraph of plain text in one font (nullopt or nullptr for other
    // text): its widths from its letters' advances, a little more than shaping gives; and its
    // layout on one line in the band, as tall as shaping makes it, shaped when it is drawn (when
    // it may not fit on one line, nullptr). The layout takes on what the estimate read: a table
    // of thousands of cells reads each once.
    struct Estimate
    {
        Widths widths;
        ParagraphStylePtr style;
        qreal line = 0; // the one line's width from the letters' advances
        qreal ascent = 0;
        qreal descent = 0; // leading included
        int contentLength = 0;
    };
    std::optional<Estimate> estimate(TextRange paragraph);
    std::unique_ptr<ParagraphLayout> layOutUnshaped(
        TextRange paragraph, qreal left, qreal width, Estimate estimate);
    // How tall layOutUnshaped would make it in a band of width, without making it; none when it
    // may not fit on one line.
    static std::optional<qreal> unshapedHeight(const Estimate& estimate, qreal width);

    qreal estimateHeight(TextRange paragraph, qreal width);
    static LayoutSignature signature(const AttributedString& text, TextRange paragraph);
    // Whether the text's layout attributes over range are those the signature (of a paragraph
    // starting at start) has from offset on.
    static bool signatureMatches(const LayoutSignature& signature, int offset,
        const AttributedString& text, TextRange range);
    // Characters a piece of a long paragraph holds at most.
    static constexpr int kPieceLength = 2048;

    static const QFont& defaultFont();
    static const ParagraphStyle& defaultStyle();
    static ParagraphStylePtr styleAt(const AttributedString& text, int index);
    static QFont fontOf(const Attributes& attributes);
    // The terminator's length at the end of the paragraph (0 for the text's last, open one).
    static int terminatorLength(const AttributedString& text, TextRange paragraph);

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
    // A paragraph, and the window of it being shaped: runs and attachments are those of the
    // window, offsets from the paragraph's start.
    struct Paragraph
    {
        TextRange range;
        int contentLength = 0;
        int from = 0;
        int to = 0;
        std::vector<Run> runs;
        ParagraphStylePtr style;
        std::vector<Attachment> attachments;
        PreeditSpan preedit;
        QString preeditText;
        bool rightToLeft = false;

        bool isWhole() const { return from == 0 && to >= contentLength; }
        bool holdsPreedit() const;
        // The paragraph's layout index where the window's QTextLayout starts.
        int base() const { return preedit.layoutEnd(from); }
    };
    // Where a layout of lines stopped: at the content's end, or at a line start where the old
    // lines take over (resynced).
    struct LinesEnd
    {
        int offset = 0;
        qreal y = 0;
        bool resynced = false;
    };

    Paragraph read(TextRange range) const;
    // The same without its style.
    Paragraph readUnstyled(TextRange range) const;
    // The one font drawing the whole paragraph letter by letter, as shaping would: no
    // pictures, raised runs, spacing, composition, breaks or scripts shaping letters together.
    // The paragraph, read without its style, takes its first run's.
    std::optional<QFont> plainFont(Paragraph& paragraph) const;
    std::optional<QFont> plainFontOfRuns(Paragraph& paragraph) const;
    void readWindow(Paragraph& paragraph, int from, int to) const;
    // Where a window of about length characters from from ends.
    int windowEnd(const Paragraph& paragraph, int from, int length) const;
    std::unique_ptr<QTextLayout> shape(const Paragraph& paragraph) const;
    void breakLines(QTextLayout& layout, const ParagraphStyle& style, qreal left, qreal width,
        bool atParagraphStart) const;
    bool measureAttachments(
        Paragraph& paragraph, const QTextLayout& layout, qreal left, qreal width) const;
    // Shapes the paragraph's window and breaks it into lines, attachments measured in place.
    std::unique_ptr<QTextLayout> shapeWindow(Paragraph& paragraph, qreal left, qreal width) const;
    LinesEnd layOutLines(Paragraph& paragraph, ParagraphLayout& result, int from, qreal y,
        qreal left, qreal width, const std::function<bool(int)>& resyncAt,
        const LayoutReach& reach);
    // Ends a layout whose lines stop at end: its height, the rest of the content estimated.
    void finish(
        const Paragraph& paragraph, ParagraphLayout& result, const LinesEnd& end, qreal width);
    qreal placeLines(const Paragraph& paragraph, ParagraphLayout& result, int piece, int count,
        bool endsParagraph, qreal y, qreal left, qreal width);

    // The one line of an estimated paragraph, its rects relative to the paragraph's top.
    struct UnshapedLine
    {
        QRectF rect;
        QRectF used;
        qreal baseline = 0;
    };
    static std::optional<UnshapedLine> unshapedLine(
        const Estimate& estimate, qreal left, qreal width);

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
    // The width lines wrap in, and the distance from one line's top to the next one's.
    static qreal availableWidth(const ParagraphStyle& style, qreal width);
    static qreal linePitch(const EstimateBasis& basis, const ParagraphStyle& style);

    LayoutManager& m_manager;
    const AttributedString& m_text;
    const TextContainer& m_container;
    std::optional<EstimateBasis> m_estimateBasis;
};

} // namespace wendroft
