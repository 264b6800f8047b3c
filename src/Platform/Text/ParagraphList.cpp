#include "Platform/Text/ParagraphList.h"

#include <algorithm>
#include <bit>

namespace wendroft {

void LayoutDamage::add(int location, int length, int changeInLength)
{
    const int oldEnd = location + length - changeInLength;
    to = to >= oldEnd ? to + changeInLength : location + length;
    from = std::min(from, location);
    delta += changeInLength;
}

const LineBox& ParagraphLayout::lineAt(int offset) const
{
    Q_ASSERT(!lines.empty());
    return lines[std::size_t(lineIndexAt(offset))];
}

int ParagraphLayout::lineIndexAt(int offset) const
{
    const auto after = std::upper_bound(lines.begin(), lines.end(), offset,
        [](int value, const LineBox& line) { return value < line.start; });
    return after == lines.begin() ? 0 : int(after - lines.begin()) - 1;
}

int ParagraphLayout::lineIndexAtY(qreal y) const
{
    const auto below = std::upper_bound(lines.begin(), lines.end(), y,
        [](qreal value, const LineBox& line) { return value < line.rect.bottom(); });
    return std::min(int(below - lines.begin()), std::max(0, int(lines.size()) - 1));
}

void ParagraphLayout::translate(qreal dy)
{
    for (LineBox& line : lines) {
        line.rect.translate(0, dy);
        line.usedRect.translate(0, dy);
        const LayoutPiece& piece = pieces[std::size_t(line.piece)];
        if (piece.textLayout) {
            QTextLine text = piece.textLayout->lineAt(line.textLine);
            text.setPosition(text.position() + QPointF(0, dy));
        }
    }
    for (AttachmentBox& attachment : attachments)
        attachment.frame.translate(0, dy);
}

int ParagraphLayout::pieceEnd(int piece) const
{
    return std::size_t(piece) + 1 < pieces.size() ? pieces[std::size_t(piece) + 1].start : linesEnd;
}

int ParagraphLayout::pieceBase(int piece) const
{
    return preedit.layoutEnd(pieces[std::size_t(piece)].start);
}

bool ParagraphLayout::isShaped(const LineBox& line) const
{
    return pieces[std::size_t(line.piece)].textLayout != nullptr;
}

LineText ParagraphLayout::lineText(const LineBox& line) const
{
    const LayoutPiece& piece = pieces[std::size_t(line.piece)];
    return LineText(piece.textLayout->lineAt(line.textLine), pieceBase(line.piece));
}

int ParagraphLayout::shapedPieces() const
{
    return int(std::count_if(pieces.begin(), pieces.end(),
        [](const LayoutPiece& piece) { return piece.textLayout != nullptr; }));
}

void ParagraphLayout::freeShaping()
{
    for (LayoutPiece& piece : pieces)
        piece.textLayout.reset();
}

template <typename T> void ParagraphList::Fenwick<T>::build(const std::vector<T>& values)
{
    m_tree.assign(values.size() + 1, T());
    for (std::size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += values[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

template <typename T> void ParagraphList::Fenwick<T>::add(int index, T delta)
{
    for (std::size_t i = std::size_t(index) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

template <typename T> T ParagraphList::Fenwick<T>::prefix(int count) const
{
    T sum = T();
    for (std::size_t i = std::size_t(count); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

template <typename T> int ParagraphList::Fenwick<T>::countUpTo(T bound) const
{
    const std::size_t n = m_tree.size() - 1;
    std::size_t position = 0;
    for (std::size_t step = n == 0 ? 0 : std::bit_floor(n); step > 0; step >>= 1) {
        if (position + step <= n && m_tree[position + step] <= bound) {
            position += step;
            bound -= m_tree[position];
        }
    }
    return int(position);
}

int ParagraphList::indexAt(int offset) const
{
    if (m_entries.empty())
        return -1;
    return std::min(m_lengths.countUpTo(std::max(0, offset)), count() - 1);
}

int ParagraphList::indexAtY(qreal y) const
{
    if (m_entries.empty())
        return -1;
    return std::min(m_heights.countUpTo(std::max<qreal>(0, y)), count() - 1);
}

void ParagraphList::setHeight(int index, qreal height)
{
    Entry& entry = at(index);
    m_heights.add(index, height - entry.height);
    entry.height = height;
}

void ParagraphList::replace(int first, int count, const std::vector<NewParagraph>& added)
{
    if (std::size_t(count) == added.size()) {
        // The usual keystroke: no paragraph comes or goes, so the sums change in place.
        for (int i = 0; i < count; ++i) {
            Entry& entry = at(first + i);
            m_lengths.add(first + i, added[std::size_t(i)].length - entry.length);
            m_heights.add(first + i, added[std::size_t(i)].estimatedHeight - entry.height);
            entry = Entry { added[std::size_t(i)].length, added[std::size_t(i)].estimatedHeight,
                false, nullptr };
        }
        return;
    }
    m_entries.erase(m_entries.begin() + first, m_entries.begin() + first + count);
    // The entries after the gap move once; the new ones are filled in place.
    const std::size_t tail = m_entries.size() - std::size_t(first);
    m_entries.resize(m_entries.size() + added.size());
    std::move_backward(m_entries.begin() + first, m_entries.begin() + first + std::ptrdiff_t(tail),
        m_entries.end());
    for (std::size_t i = 0; i < added.size(); ++i)
        m_entries[std::size_t(first) + i]
            = Entry { added[i].length, added[i].estimatedHeight, false, nullptr };
    rebuildSums();
}

void ParagraphList::clear()
{
    m_entries.clear();
    rebuildSums();
}

void ParagraphList::rebuildSums()
{
    std::vector<int> lengths(m_entries.size());
    std::vector<qreal> heights(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        lengths[i] = m_entries[i].length;
        heights[i] = m_entries[i].height;
    }
    m_lengths.build(lengths);
    m_heights.build(heights);
}

template class ParagraphList::Fenwick<int>;
template class ParagraphList::Fenwick<qreal>;

} // namespace wendroft
