#pragma once

#include "Platform/Text/Attributes.h"
#include "Platform/Text/TextRange.h"

#include <QRectF>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class TextTableBlock;

// One laid-out line of a paragraph. Rects are relative to the paragraph's top (its row's top in
// a table), x in container coordinates; start and length count from the paragraph's start.
struct LineBox
{
    int start = 0;
    int length = 0; // the terminator counts on the paragraph's last line
    QRectF rect;
    QRectF usedRect;
    qreal baseline = 0; // from rect's top
    int textLine = 0; // index of the QTextLine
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

// The layout of one paragraph. The QTextLayout may be freed to save memory; the boxes stay and
// the shaping is made again when it is needed.
struct ParagraphLayout
{
    std::unique_ptr<QTextLayout> textLayout;
    std::vector<LineBox> lines;
    std::vector<AttachmentBox> attachments;
    std::optional<CellBox> cell;
    LayoutSignature signature;
    PreeditSpan preedit;
    int contentLength = 0; // without the terminator
    qreal height = 0; // the paragraph's share of the stack (0 for a table row's leading cells)
    quint64 lastUse = 0;

    const LineBox& lineAt(int offset) const; // offset from the paragraph's start
    void translate(qreal dy); // moves the lines, cells and the shaped text
};

// The paragraphs of the text in order, with their lengths and heights summed in two Fenwick
// trees, so that offset -> paragraph and y -> paragraph take O(log P).
class ParagraphList
{
public:
    struct Entry
    {
        int length = 0;
        qreal height = 0;
        bool exact = false; // height comes from a layout, not an estimate
        std::unique_ptr<ParagraphLayout> layout;
    };

    int count() const { return int(m_entries.size()); }
    Entry& at(int index) { return m_entries[std::size_t(index)]; }
    int start(int index) const { return m_lengths.prefix(index); }
    TextRange range(int index) const
    {
        return { start(index), m_entries[std::size_t(index)].length };
    }
    qreal top(int index) const { return m_heights.prefix(index); }
    qreal totalHeight() const { return m_heights.prefix(count()); }
    // The paragraph holding the offset (the last one for the text's end).
    int indexAt(int offset) const;
    // The paragraph whose band holds y, skipping paragraphs of height 0; clamped to the text.
    int indexAtY(qreal y) const;

    void setHeight(int index, qreal height);
    struct NewParagraph
    {
        int length = 0;
        qreal estimatedHeight = 0;
    };
    // Replaces count paragraphs from first by new ones, not laid out.
    void replace(int first, int count, const std::vector<NewParagraph>& added);
    void clear();

private:
    template <typename T> class Fenwick
    {
    public:
        void build(const std::vector<T>& values);
        void add(int index, T delta);
        T prefix(int count) const; // sum of the first count values
        // The largest count whose prefix sum is <= bound (values are never negative).
        int countUpTo(T bound) const;
        int size() const { return int(m_tree.size()) - 1; }

    private:
        std::vector<T> m_tree { T() };
    };

    void rebuildSums();

    std::vector<Entry> m_entries;
    Fenwick<int> m_lengths;
    Fenwick<qreal> m_heights;
};

} // namespace wendroft
