#pragma once

#include "Platform/Text/Attributes.h"
#include "Platform/Text/LineBoxes.h"
#include "Platform/Text/TextRange.h"

#include <QGlyphRun>
#include <QRectF>
#include <QTextLayout>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class TextTableBlock;

// A stretch of a paragraph's lines shaped in a QTextLayout of its own, so that a long paragraph
// is shaped, kept in memory and laid out again a piece at a time. A piece starts where a line of
// the whole paragraph's layout would; its shaping may be freed and made again, giving the same
// lines.
struct LayoutPiece
{
    // The glyphs of one whole line of textLayout as drawn last, and where the line stood then.
    struct DrawnLine
    {
        QPointF position;
        QList<QGlyphRun> glyphs;
    };

    int start = 0; // paragraph offset of its first character
    int firstLine = 0; // index of its first LineBox
    std::unique_ptr<QTextLayout> textLayout;
    quint64 lastUse = 0;
    // By line of textLayout: a line drawn again, in place or moved, reuses its glyphs (a wide
    // table's cells are drawn again by the hundred after a key). They go with textLayout.
    std::vector<std::optional<DrawnLine>> drawnLines;

    void setShaping(std::unique_ptr<QTextLayout> shaping)
    {
        textLayout = std::move(shaping);
        drawnLines.clear();
    }
};

// One line of a piece's shaping, taking and giving indices of the paragraph's layout string
// (the paragraph's characters with a composition inside) rather than the piece's.
class LineText
{
public:
    LineText(QTextLine line, int base)
        : m_line(line)
        , m_base(base)
    { }
    qreal cursorToX(int index) const { return xOf(m_line, index - m_base); }
    int xToCursor(qreal x, QTextLine::CursorPosition position) const
    {
        return m_line.xToCursor(x, position) + m_base;
    }
    // QTextLine::cursorToX, also for a line placed left of 0 (a table cell scrolled out to the
    // left), where QTextLine answers 0 for every position of wrapping text.
    static qreal xOf(QTextLine line, int index)
    {
        const QPointF at = line.position();
        if (at.x() >= 0)
            return line.cursorToX(index);
        line.setPosition(QPointF(0, at.y()));
        const qreal x = line.cursorToX(index) + at.x();
        line.setPosition(at);
        return x;
    }
    QPointF position() const { return m_line.position(); }
    int textStart() const { return m_line.textStart() + m_base; }
    int textLength() const { return m_line.textLength(); }
    QList<QGlyphRun> glyphRuns(int from, int length) const
    {
        return m_line.glyphRuns(from - m_base, length);
    }

private:
    QTextLine m_line;
    int m_base = 0;
};

// An attachment cell's frame, placed like a LineBox: top-left corner, y downwards.
struct AttachmentBox
{
    int index = 0; // from the paragraph's start
    QRectF frame;
};

// The cell a table paragraph lies in: its frame (border box, relative to the row's top) and
// block. Only the cell's first paragraph draws it.
struct CellBox
{
    QRectF frame;
    std::shared_ptr<const TextTableBlock> block;
    bool drawsCell = false;
    // Where the paragraph was laid out: the left and width of its band, and how far its lines
    // were moved down; shaping it again there gives the same lines.
    qreal textLeft = 0;
    qreal textWidth = 0;
    qreal textShift = 0;
    // What its column was sized by, and its own height before its row placed it: a cell whose
    // text and column width stay is placed anew without being laid out again.
    qreal naturalWidth = 0;
    qreal minimumWidth = 0;
    qreal ownHeight = 0;
    // Another cell of its table changed: its lines hold, its place may not.
    bool needsPlacement = false;
    // Far outside the view: its widths are estimated and its line is placed without shaping.
    bool estimated = false;
};

// The runs of a paragraph's attributes that decide its layout (not its colours), to tell an
// attribute edit that needs a new layout from one that needs only a redraw.
using LayoutSignature = std::vector<std::pair<int, Attributes>>;

// Where an input method's composition sits in a paragraph: its QTextLayout counts the
// composition's characters, the paragraph's offsets do not. Offsets are from the paragraph's start.
struct PreeditSpan
{
    int at = -1; // -1: none
    int length = 0;

    bool isActive() const { return at >= 0; }
    // The layout index of the character at offset (the composition stands before it).
    int layoutIndex(int offset) const
    {
        return isActive() && offset >= at ? offset + length : offset;
    }
    // The layout index of a caret or a range's end at offset (the composition stands after it).
    int layoutEnd(int offset) const { return isActive() && offset > at ? offset + length : offset; }
    // The paragraph offset of a layout index; inside the composition, where it stands.
    int offset(int layoutIndex) const
    {
        if (!isActive() || layoutIndex <= at)
            return layoutIndex;
        return layoutIndex >= at + length ? layoutIndex - length : at;
    }
};

// What changed in a laid-out paragraph since its layout: the characters in [from, to) (current
// offsets) are new, and those after them moved by delta. Lines before from stay as they are.
struct LayoutDamage
{
    int from = 0;
    int to = 0;
    int delta = 0;

    // Adds an edit that replaced the characters from location up to location + length -
    // changeInLength by length new ones.
    void add(int location, int length, int changeInLength);
};

// How far a paragraph's lines must reach: past the line holding a content offset and down to a
// y (relative to the paragraph's top). The default asks for all of them.
struct LayoutReach
{
    int offset = std::numeric_limits<int>::max();
    qreal y = std::numeric_limits<qreal>::infinity();

    static LayoutReach toOffset(int offset)
    {
        return { offset, -std::numeric_limits<qreal>::infinity() };
    }
    static LayoutReach toY(qreal y) { return { -1, y }; }
};

// The layout of one paragraph. The shaping of its pieces may be freed to save memory; the boxes
// stay and the shaping is made again when it is needed. A long paragraph may be laid out only
// as far as asked: its lines then end before its content does, and its height counts the rest
// as estimated.
struct ParagraphLayout
{
    std::vector<LayoutPiece> pieces;
    LineBoxes lines;
    std::vector<AttachmentBox> attachments;
    std::optional<CellBox> cell;
    LayoutSignature signature;
    PreeditSpan preedit;
    int contentLength = 0; // without the terminator
    int linesEnd = 0; // where the lines end: the content's end, or a line's start
    qreal height = 0; // the paragraph's share of the stack (0 for a table row's leading cells)
    quint64 lastUse = 0;
    // Set while the paragraph's text changed since these lines were laid out.
    std::optional<LayoutDamage> damage;

    bool isComplete() const { return linesEnd >= contentLength; }
    bool reaches(const LayoutReach& reach) const
    {
        return isComplete()
            || (reach.offset < linesEnd && !lines.empty() && lines.back().rect.bottom() >= reach.y);
    }
    LineBox lineAt(int offset) const; // offset from the paragraph's start
    int lineIndexAt(int offset) const;
    // The index of the first line whose rect reaches below y (relative to the paragraph).
    int lineIndexAtY(qreal y) const;
    void translate(qreal dy); // moves the lines, cells and the shaped text
    void shiftSideways(qreal dx); // the same, across: a table scrolled on its own
    // Where the piece's characters end: the next piece's start, or the content's end.
    int pieceEnd(int piece) const;
    // The layout index where the piece's QTextLayout starts.
    int pieceBase(int piece) const;
    bool isShaped(const LineBox& line) const;
    LineText lineText(const LineBox& line) const; // the line's piece must be shaped
    int shapedPieces() const;
    void freeShaping();
};

// The paragraphs of the text in order: each one's length, height (laid out or estimated) and
// layout, if it has one. A document of millions of lines keeps only eight bytes for each
// paragraph without a layout: the paragraphs lie in chunks of at most kChunk, each with its sums,
// and Fenwick trees over the chunks find offset -> paragraph and y -> paragraph in O(log P).
class ParagraphList
{
public:
    static constexpr int kChunk = 128;

    int count() const { return m_count; }
    int length(int index) const;
    qreal height(int index) const;
    // Whether the height comes from a layout rather than an estimate; the layout itself may be
    // gone (a paragraph measured while not shown keeps only its height).
    bool isExact(int index) const;
    ParagraphLayout* layout(int index) const;
    int start(int index) const;
    TextRange range(int index) const { return { start(index), length(index) }; }
    qreal top(int index) const;
    qreal totalHeight() const { return m_chunkHeights.prefix(chunkCount()); }
    // The paragraph holding the offset (the last one for the text's end).
    int indexAt(int offset) const;
    // The paragraph whose band holds y, skipping paragraphs of height 0; clamped to the text.
    int indexAtY(qreal y) const;
    bool hasEstimates() const { return m_exactCount < m_count; }
    // The first paragraph at or after from whose height is an estimate (count() when none), and
    // the last one at or before from (-1 when none): a walk over the records, not a lookup each.
    int nextEstimated(int from) const;
    int previousEstimated(int from) const;
    int layoutCount() const { return m_layoutCount; } // paragraphs holding a layout

    // Sets the height and whether it is exact; returns whether the height changed.
    bool setHeight(int index, qreal height, bool exact);
    struct Height
    {
        qreal height = 0;
        bool exact = false;
    };
    // The same for the paragraphs from first on, one for each height, summing each chunk once:
    // a table of thousands of cells costs a pass over them. Whether any height changed.
    bool setHeights(int first, const std::vector<Height>& heights);
    void setExact(int index, bool exact);
    void setLayout(int index, std::unique_ptr<ParagraphLayout> layout);
    std::unique_ptr<ParagraphLayout> takeLayout(int index);
    // Every paragraph holding a layout, in text order.
    void forEachLayout(const std::function<void(int index, ParagraphLayout&)>& visit) const;
    // Those of the paragraphs first to last, without a lookup for each.
    void forEachLayout(
        int first, int last, const std::function<void(int index, ParagraphLayout&)>& visit) const;
    // Drops every layout and makes every height an estimate again (it keeps its value).
    void forgetLayouts();

    struct NewParagraph
    {
        int length = 0;
        qreal estimatedHeight = 0;
    };
    // Replaces count paragraphs from first by new ones, not laid out.
    void replace(int first, int count, const std::vector<NewParagraph>& added);
    // Adds a paragraph after the last one, not laid out.
    void append(NewParagraph paragraph);
    // Takes the last paragraph away, in O(log P).
    void removeLast();
    void clear();

private:
    template <typename T> class Fenwick
    {
    public:
        void build(const std::vector<T>& values);
        void add(int index, T delta);
        void push(T value); // a value after the last
        void pop(); // takes the last value away
        T prefix(int count) const; // sum of the first count values
        // The largest count whose prefix sum is <= bound (values are never negative).
        int countUpTo(T bound) const;
        int size() const { return int(m_tree.size()) - 1; }

    private:
        std::vector<T> m_tree { T() };
    };

    // Length in the low 31 bits, the exact flag in the top one; a float height is exact for
    // line heights in 1/64 points, and sums of them in a double stay exact.
    struct Record
    {
        quint32 bits = 0;
        float height = 0;

        int length() const { return int(bits & kLengthMask); }
        bool exact() const { return (bits & kExactBit) != 0; }
    };
    static constexpr quint32 kExactBit = 0x80000000u;
    static constexpr quint32 kLengthMask = 0x7fffffffu;

    struct Chunk
    {
        std::vector<Record> records;
        // Layouts by index within the chunk, sorted.
        std::vector<std::pair<int, std::unique_ptr<ParagraphLayout>>> layouts;
        int length = 0;
        qreal height = 0;

        int lengthBefore(int local) const;
        qreal heightBefore(int local) const;
        std::unique_ptr<ParagraphLayout>* findLayout(int local);
        const std::unique_ptr<ParagraphLayout>* findLayout(int local) const;
        bool eraseLayout(int local);
    };
    struct Place
    {
        int chunk = 0;
        int local = 0;
    };

    // The paragraph asked about last, with its start and top once asked for: a walk over
    // consecutive paragraphs (a wide table's cells, drawn after each key) steps from one to the
    // next instead of looking each one up. Any change to the paragraphs forgets it.
    struct Cursor
    {
        int index = -1;
        Place place;
        std::optional<int> start;
        std::optional<qreal> top;
    };

    int chunkCount() const { return int(m_chunks.size()); }
    Place placeOf(int index) const;
    const Cursor& cursorAt(int index) const;
    // The paragraph holding offset when it is the cursor's or the next one (a walk over
    // consecutive paragraphs by their offsets): no lookup then.
    std::optional<int> indexNearCursor(int offset) const;
    void forgetCursor() { m_cursor = Cursor(); }
    Record& record(Place place)
    {
        return m_chunks[std::size_t(place.chunk)].records[std::size_t(place.local)];
    }
    const Record& record(Place place) const
    {
        return m_chunks[std::size_t(place.chunk)].records[std::size_t(place.local)];
    }
    void resumChunk(int chunk);
    void rebuildSums();

    std::vector<Chunk> m_chunks;
    Fenwick<int> m_chunkCounts;
    Fenwick<int> m_chunkLengths;
    Fenwick<qreal> m_chunkHeights;
    int m_count = 0;
    int m_exactCount = 0;
    int m_layoutCount = 0;
    mutable Cursor m_cursor;
};

} // namespace wendroft
