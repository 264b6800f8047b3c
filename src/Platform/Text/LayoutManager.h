#pragma once

#include "Platform/Text/AbstractLayoutManager.h"
#include "Platform/Text/CompositionLine.h"
#include "Platform/Text/FontFormats.h"
#include "Platform/Text/IdleRefinement.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/ParagraphIndexer.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/Preedit.h"
#include "Platform/Text/ShapingBudget.h"
#include "Platform/Text/TableCellEdits.h"
#include "Platform/Text/TableLayouter.h"
#include "Platform/Text/TableParagraphs.h"
#include "Platform/Text/TableScroller.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextStorage.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QFont;
class QPainter;

namespace wendroft {

class TextContainer;
class TextStorage;
class TextTable;
struct TextStorageEdit;

// Lays out the text of one storage in one container, one QTextLayout per paragraph, and draws
// it. Layout is lazy: a paragraph is laid out when a query or a redraw reaches it; elsewhere its
// height is an estimate from its paragraph style. Main thread only.
//
// Geometry model. Every drawing routine of the editor depends on these numbers.
// - Coordinates are the container's: points, y downwards, 0 at the container's top-left corner.
//   Glyph index == character index.
// - Paragraphs are stacked without gaps; a paragraph is its lines, top to bottom.
// - A line fragment rect spans the container's width (in a table, its cell's content column).
//   The used rect is the part the text takes: from the line's first glyph, as wide as the
//   line's natural width (an empty line: width 0 where its text would start).
// - Vertically a line is, from the top: the paragraph's spacing before (first line only), the
//   line height, the line spacing, the paragraph's spacing after (last line only). The fragment
//   covers all four, the used rect the middle two.
// - Line height = ascent + descent + leading of the tallest font on the line, taller when a
//   baseline-shifted run or an attachment cell reaches further up or down; then raised to the
//   style's minimum line height and, when the style has one, lowered to its maximum.
// - The baseline lies one descent above the bottom of the line height (descent: the largest
//   depth below the baseline, leading included). In a line stretched by the minimum line height
//   the extra room is therefore above the text. The layout delegate hook may move it.
// - Head and tail indents narrow the room the text wraps in; the fragment keeps its width.
// - A paragraph's terminator has no width: it stands at the end of the paragraph's last line.
// - A table is a run of consecutive cell paragraphs of one TextTable. Its rows stack like
//   paragraphs; a row is as tall as its tallest cell, and each cell's lines lie in the cell's
//   content rect, aligned vertically as its block says.
// - A text ending in a paragraph break (or an empty text) has an extra line fragment below it
//   for the caret, as tall as a line of the last character's font.
class LayoutManager : public QObject, public AbstractLayoutManager
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayoutManager)

public:
    // Queries lay out what they need unless told to avoid it; then they answer only from
    // paragraphs already laid out, and an empty rect elsewhere.
    enum class AdditionalLayout { Allowed, Avoided };
    // For an index at a soft line break: Downstream is the start of the next line, Upstream the
    // end of the line before.
    enum class Affinity { Downstream, Upstream };

    struct LineFragment
    {
        QRectF rect;
        QRectF usedRect;
        TextRange glyphRange;
        qreal baselineOffset = 0; // from rect's top
    };

    explicit LayoutManager(QObject* parent = nullptr);
    ~LayoutManager() override;

    // Registers this manager with the storage (and leaves the previous one).
    void setTextStorage(TextStorage* storage);
    TextStorage* textStorage() const { return m_storage; }
    void setTextContainer(TextContainer* container);
    TextContainer* textContainer() const { return m_container; }

    // Invalidating glyphs and layout is one step here: glyphs are made with the layout.
    void invalidateLayout(TextRange characterRange);
    void invalidateDisplay(TextRange characterRange);
    void ensureLayout(TextRange characterRange);
    void ensureLayout(const QRectF& rect);

    // The height of one line of the font, leading included, and its baseline from the top.
    static qreal defaultLineHeight(const QFont& font);
    static qreal defaultBaselineOffset(const QFont& font);

    int numberOfGlyphs() const;
    QRectF lineFragmentRect(int glyphIndex, TextRange* effectiveGlyphRange = nullptr,
        AdditionalLayout layout = AdditionalLayout::Allowed);
    QRectF lineFragmentUsedRect(int glyphIndex, TextRange* effectiveGlyphRange = nullptr,
        AdditionalLayout layout = AdditionalLayout::Allowed);
    // The glyph's origin relative to its line fragment's top-left corner: x where it starts,
    // y its baseline.
    QPointF locationForGlyph(int glyphIndex);
    QRectF extraLineFragmentRect() const;
    // The glyphs whose line fragments the rect meets, as one range in text order.
    TextRange glyphRangeForBoundingRect(const QRectF& rect);
    // The same glyphs as ranges in text order, leaving out the cells of a table row that lie
    // beside the rect: a row of a wide table gives only the cells in sight.
    std::vector<TextRange> glyphRangesForBoundingRect(const QRectF& rect);
    // The glyph nearest the point, and how far (0-1) the point lies through it.
    int glyphIndexForPoint(QPointF point, qreal* fractionOfDistanceThroughGlyph = nullptr);
    // The caret position nearest the point: between grapheme clusters, never after a line's
    // terminator.
    int insertionIndexForPoint(QPointF point);
    // The union of the glyphs' rects, each as tall as its line's used rect.
    QRectF boundingRect(TextRange glyphRange);
    // One rect per line the range covers, over its glyphs; a line whose end the range includes
    // reaches the fragment's right edge.
    QList<QRectF> enclosingRects(TextRange glyphRange);
    // A zero-width rect at the insertion point, as tall as the line's used rect.
    QRectF insertionRect(int index, Affinity affinity = Affinity::Downstream);
    void enumerateLineFragments(
        TextRange glyphRange, const std::function<void(const LineFragment&, bool& stop)>& visit);
    // An input method's composition, laid out inside the paragraph at the caret position
    // location as if it were text there, so that what follows moves aside. The storage never
    // holds it; offsets keep their meaning, and a point on the composition hits location.
    void setPreedit(int location, const Preedit& preedit);
    void clearPreedit();
    // The caret at position (0 to its length) inside the composition; empty without one.
    QRectF preeditInsertionRect(int position);

    // Idle work: lays out the visible paragraphs whose heights are still estimates, as a
    // redraw would, then others nearest them first until budget is spent; a long paragraph
    // below goes on only a bounded number of lines past the view. The others keep only their
    // lines and heights, not their shaping, and are not redrawn: the caller keeps the first
    // visible paragraph where it was, by the shift, so nothing visible moves.
    using Refinement = IdleRefinement::Result;
    Refinement refineEstimatedHeights(const QRectF& visible, std::chrono::nanoseconds budget);
    bool hasEstimatedHeights() const;

    // Bottom of the last paragraph (estimates included) plus the extra line fragment.
    qreal documentHeight();
    QRectF usedRect(); // (0, 0, container width, documentHeight())
    // The container's width, or more where a table laid out so far reaches past it.
    qreal usedWidth();

    // One redraw of a rect of the view, in this order: drawBlockBackgrounds, background runs
    // and the selection (drawBackground), glyphs and attachment cells (drawGlyphs), then
    // drawOverlays. The middle two are called for each range glyphRangesForBoundingRect gives.
    void draw(QPainter& painter, const QRectF& dirtyRect, const PaintContext& context);
    // Background colour runs, then the selection, through fillBackgroundRects.
    virtual void drawBackground(
        QPainter& painter, TextRange glyphRange, const PaintContext& context);
    virtual void drawGlyphs(QPainter& painter, TextRange glyphRange, const PaintContext& context);
    // Rects are in view coordinates; the default fills them plainly.
    virtual void fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects,
        TextRange characterRange, const QColor& color, const PaintContext& context);

    // Where tables may overflow, a table wider than the container scrolls sideways on its own.
    TableScroller& tableScroller() { return m_tableScroller; }

    // How many times a paragraph (or a whole table) was laid out: for tests and benchmarks.
    quint64 layoutCount() const { return m_layoutCount; }

    void processEditing(TextStorage& storage, const TextStorageEdit& edit) override;

signals:
    // A part of the container (container coordinates) must be redrawn.
    void displayInvalidated(const QRectF& rect);
    // documentHeight() changed: an edit, or an estimate replaced by a laid-out height.
    void usedRectChanged();
    // A table scrolled sideways on its own: what stands in its cells moved.
    void tableScrolled();

protected:
    // The layout delegate's hook, called for every line as it is laid out, with rects relative
    // to the top of its paragraph (of its row in a table). Return true after changing any of
    // them.
    virtual bool shouldSetLineFragmentRect(
        QRectF& lineFragmentRect, QRectF& usedRect, qreal& baselineOffset, TextRange glyphRange);
    // The view's background pass, under everything else this manager draws.
    virtual void drawBlockBackgrounds(
        QPainter& painter, const QRectF& dirtyRect, const PaintContext& context);
    // What a subclass draws over the glyphs of the ranges being drawn, once per redraw.
    virtual void drawOverlays(
        QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context);
    // What AttributedString::paragraphRange answers for an empty range at location, from the
    // paragraph index in O(log P) rather than by scanning the text; none while the index has not
    // seen the storage's latest character edit (inside a batch) or there is no container.
    std::optional<TextRange> indexedParagraphRange(int location) const;

private:
    friend class TextContainer;
    friend class ParagraphLayouter;
    friend class IdleRefinement;
    friend class TableCellEdits;
    friend class TableScroller;
    struct GlyphPlace
    {
        int paragraph = 0;
        ParagraphLayout* layout = nullptr;
        LineBox line;
        int lineIndex = 0; // of line in the layout
        qreal top = 0; // of the paragraph
        int start = 0; // of the paragraph
    };
    enum class LineEnds { AtLastGlyph, ReachFragmentEdge };

    qreal containerWidth() const;
    void containerWidthChanged();
    void rebuildParagraphs();
    // A long text is indexed a slice at a time; lookups that reach its unindexed rest index it
    // that far first.
    void indexTail(int characters);
    int paragraphAt(int offset);
    int paragraphAtY(qreal y);
    void applyCharacterEdit(const TextStorageEdit& edit);
    void applyAttributeEdit(TextRange range);
    void invalidateParagraphs(int first, int last);
    void invalidateTableNeighbours(int first, int last);
    void dropLayout(int paragraph);
    // The paragraph's layout, its lines laid out at least as far as reach asks.
    ParagraphLayout* layoutOf(
        int paragraph, AdditionalLayout additionalLayout, const LayoutReach& reach = {});
    // The paragraph's lines and cell, laid out if need be, but not necessarily shaped.
    ParagraphLayout* boxesOf(int paragraph, const LayoutReach& reach = {});
    // A table cell its table's layout left unmade (TableLayouter) made in its place now; nullptr
    // for any other paragraph, or when its table changed since.
    ParagraphLayout* layOutUnmadeCell(int paragraph);
    bool isLaidOut(int paragraph, const LayoutReach& reach) const;
    // Where the lines of a paragraph end, in the text: its start when it has none yet.
    int laidOutEnd(int paragraph);
    // A long paragraph keeps its lines through an edit, to be laid out again only where the
    // edit reaches.
    bool keepsLinesThroughEdits(int paragraph) const;
    void markAttributeDamage(int paragraph, TextRange range);
    // The top, within its paragraph, of the lines a relayout after an edit at offset redoes.
    static qreal keptLinesTop(const ParagraphLayout& layout, int offset);
    // Whether drawing skips a cell lying outside the rect being drawn, left or right of it.
    bool isOutsideDrawnSpan(const ParagraphLayout& layout) const;
    void layOutUnit(int paragraph, const LayoutReach& reach = {});
    // Lays out the unit of paragraph, telling of nothing but a table it redraws; the unit's
    // paragraphs and whether a height changed.
    std::pair<std::pair<int, int>, bool> layOutUnitQuietly(
        int paragraph, const LayoutReach& reach = {});
    QRectF paragraphBand(int paragraph);
    void updateExtraLine();

    std::optional<GlyphPlace> place(int glyphIndex, AdditionalLayout additionalLayout);
    std::optional<GlyphPlace> placeAt(QPointF point);
    int firstParagraphAtY(qreal y);
    // The last paragraph of the table row holding paragraph; the paragraph itself outside a
    // table.
    int rowEnd(int paragraph);
    enum class Cells { WholeRows, MeetingTheRect };
    std::vector<TextRange> glyphRanges(const QRectF& rect, Cells cells);
    // A caret stands before a composition at its offset, the glyph there after it.
    enum class Edge { Caret, GlyphStart };
    qreal xAt(int start, ParagraphLayout& layout, const LineBox& line, int offset, Edge edge);
    // The line's shaped text, its piece shaped again if its shaping was freed.
    LineText lineText(int start, ParagraphLayout& layout, const LineBox& line);
    QList<QRectF> lineRects(TextRange glyphRange, LineEnds lineEnds);
    void drawText(QPainter& painter, ParagraphLayout& layout, int start, TextRange range,
        QPointF origin, const PaintContext& context);
    void drawPreedit(QPainter& painter, ParagraphLayout& layout, int start, QPointF origin,
        const PaintContext& context);
    void relayOutParagraphAt(int location);

    QPointer<TextStorage> m_storage;
    TextContainer* m_container = nullptr;
    std::unique_ptr<ParagraphList> m_paragraphs;
    ParagraphIndexer m_indexer; // of m_paragraphs
    quint64 m_layoutCount = 0;
    ShapingBudget m_shaping;
    FontFormats m_fontFormats; // for the layouter's runs
    CompositionLine m_composition;
    std::optional<qreal> m_usedWidth; // none: to be found again
    std::optional<std::pair<qreal, qreal>> m_drawnSpan; // left and right, while drawing
    TableScroller m_tableScroller;
    TableParagraphs m_tables; // of m_paragraphs
    TableCellEdits m_cellEdits;
    TableLayouter::Room m_tableRoom;
    quint64 m_layoutEpoch = 0; // counts changes that take a paragraph's layout away
    IdleRefinement m_idleRefinement;
};

} // namespace wendroft
