#pragma once

#include <QRectF>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace wendroft {

// One laid-out line of a paragraph. Rects are relative to the paragraph's top (its row's top in
// a table), x in container coordinates; start and length count from the paragraph's start.
struct LineBox
{
    int start = 0;
    int length = 0; // the terminator counts on the paragraph's last line
    QRectF rect;
    QRectF usedRect;
    qreal baseline = 0; // from rect's top
    int piece = 0; // the LayoutPiece shaping it
    int textLine = 0; // index of the QTextLine in its piece
};

// The lines of a paragraph's layout. A huge paragraph has hundreds of thousands of them: past the
// first kBlock they lie in blocks of kBlock, so that adding lines never copies those laid out
// before, and a relayout after an edit shares the whole blocks of the lines before the edit with
// the layout it replaces instead of copying them. A shared block is copied before it changes. In
// the blocks a line keeps only what differs from line to line; the rest, the same for the lines
// of one style, is kept once in a table.
class LineBoxes
{
public:
    static constexpr std::size_t kBlock = 1024;

    class Iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = LineBox;
        using difference_type = std::ptrdiff_t;
        using pointer = const LineBox*;
        using reference = LineBox;

        Iterator(const LineBoxes& boxes, std::size_t index)
            : m_boxes(&boxes)
            , m_index(index)
        { }
        LineBox operator*() const { return (*m_boxes)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }
        bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

    private:
        const LineBoxes* m_boxes;
        std::size_t m_index;
    };

    LineBoxes() = default;
    LineBoxes(LineBoxes&&) noexcept = default;
    LineBoxes& operator=(LineBoxes&&) noexcept = default;
    LineBoxes(const LineBoxes&) = delete;
    LineBoxes& operator=(const LineBoxes&) = delete;

    std::size_t size() const { return m_head.size() + (m_tail ? m_tail->size : 0); }
    bool empty() const { return m_head.empty(); }
    LineBox operator[](std::size_t index) const
    {
        if (index < kBlock)
            return m_head[index];
        index -= kBlock;
        return unpack((*m_tail->blocks[index / kBlock])[index % kBlock]);
    }
    LineBox front() const { return m_head.front(); }
    LineBox back() const { return (*this)[size() - 1]; }
    Iterator begin() const { return { *this, 0 }; }
    Iterator end() const { return { *this, size() }; }

    // Replaces the box at index.
    void set(std::size_t index, const LineBox& box);
    void push_back(const LineBox& box);
    // Becomes the first count boxes of other, sharing its full blocks.
    void assignPrefix(const LineBoxes& other, std::size_t count);

private:
    // What lines of one style share.
    struct Metrics
    {
        qreal left = 0;
        qreal width = 0;
        qreal height = 0;
        qreal usedHeight = 0;
        qreal baseline = 0;

        bool operator==(const Metrics& other) const
        {
            return left == other.left && width == other.width && height == other.height
                && usedHeight == other.usedHeight && baseline == other.baseline;
        }
    };
    // A line past the first block.
    struct PackedLine
    {
        qreal top = 0;
        qreal usedLeft = 0;
        qreal usedTop = 0;
        qreal usedWidth = 0;
        int start = 0;
        int length = 0;
        int piece = 0;
        int textLine = 0;
        quint32 metrics = 0; // index in the table
    };
    using Block = std::vector<PackedLine>;

    // Most paragraphs have a few lines: the blocks are held apart, so that their layouts are not
    // made larger by them.
    struct Tail
    {
        std::vector<std::shared_ptr<Block>> blocks;
        // Only added to, and shared by the layouts sharing blocks.
        std::shared_ptr<std::vector<Metrics>> metrics;
        quint32 lastMetrics = 0;
        std::size_t size = 0;
    };

    LineBox unpack(const PackedLine& line) const;
    PackedLine pack(const LineBox& box);

    std::vector<LineBox> m_head; // the first kBlock boxes
    std::unique_ptr<Tail> m_tail;
};

} // namespace wendroft
