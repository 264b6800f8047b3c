/*
 * Keeps a paragraph's first kBlock line boxes whole and packs later ones into blocks, converting
 * on the way in and back on the way out. A packed line names its metrics by index, so table
 * entries must keep their places while blocks refer to them. assignPrefix hands full blocks and
 * the table on to another layout, and set copies a block that is still shared before writing to
 * it.
 */
#include "Platform/Text/LineBoxes.h"

#include <algorithm>

namespace wendroft {

namespace {

// Tables longer than this are not searched for a line's metrics: a new entry is cheaper.
constexpr std::size_t kSearchedMetrics = 16;

} // namespace

LineBox LineBoxes::unpack(const PackedLine& line) const
{
    const Metrics& metrics = (*m_tail->metrics)[line.metrics];
    return { line.start, line.length, QRectF(metrics.left, line.top, metrics.width, metrics.height),
        QRectF(line.usedLeft, line.usedTop, line.usedWidth, metrics.usedHeight), metrics.baseline,
        line.piece, line.textLine };
}

LineBoxes::PackedLine LineBoxes::pack(const LineBox& box)
{
    const Metrics metrics { box.rect.x(), box.rect.width(), box.rect.height(),
        box.usedRect.height(), box.baseline };
    std::vector<Metrics>& table = *m_tail->metrics;
    // A line with the same metrics as the one packed before it reuses that index without a search.
    if (table.empty() || !(table[m_tail->lastMetrics] == metrics)) {
        // Past 16 entries searched is begin(), so nothing is searched and found equals it. The
        // table may then gain a duplicate entry, which is harmless because lines go by index.
        const auto searched = table.size() <= kSearchedMetrics ? table.end() : table.begin();
        const auto found = std::find(table.begin(), searched, metrics);
        if (found == searched) {
            table.push_back(metrics);
            m_tail->lastMetrics = quint32(table.size() - 1);
        } else {
            m_tail->lastMetrics = quint32(found - table.begin());
        }
    }
    return { box.rect.y(), box.usedRect.x(), box.usedRect.y(), box.usedRect.width(), box.start,
        box.length, box.piece, box.textLine, m_tail->lastMetrics };
}

void LineBoxes::set(std::size_t index, const LineBox& box)
{
    if (index < kBlock) {
        m_head[index] = box;
        return;
    }
    index -= kBlock;
    std::shared_ptr<Block>& block = m_tail->blocks[index / kBlock];
    if (block.use_count() > 1)
        block = std::make_shared<Block>(*block);
    (*block)[index % kBlock] = pack(box);
}

void LineBoxes::push_back(const LineBox& box)
{
    if (m_head.size() < kBlock) {
        m_head.push_back(box);
        return;
    }
    if (!m_tail) {
        m_tail = std::make_unique<Tail>();
        m_tail->metrics = std::make_shared<std::vector<Metrics>>();
    }
    // Only full blocks are shared, and a full block takes no more boxes.
    if (m_tail->size % kBlock == 0) {
        m_tail->blocks.push_back(std::make_shared<Block>());
        m_tail->blocks.back()->reserve(kBlock);
    }
    m_tail->blocks.back()->push_back(pack(box));
    ++m_tail->size;
}

void LineBoxes::assignPrefix(const LineBoxes& other, std::size_t count)
{
    count = std::min(count, other.size());
    const std::size_t head = std::min(count, kBlock);
    m_head.assign(other.m_head.begin(), other.m_head.begin() + std::ptrdiff_t(head));
    m_tail.reset();
    // With this few boxes other may have no tail, so its m_tail must not be read.
    if (count <= kBlock)
        return;
    m_tail = std::make_unique<Tail>();
    m_tail->metrics = other.m_tail->metrics;
    m_tail->lastMetrics = other.m_tail->lastMetrics;
    // For a count of 3000 the head takes 1024 and rest is 1976: one full block is shared and 952
    // lines are copied.
    const std::size_t rest = count - kBlock;
    const std::size_t full = rest / kBlock;
    m_tail->blocks.assign(
        other.m_tail->blocks.begin(), other.m_tail->blocks.begin() + std::ptrdiff_t(full));
    m_tail->size = full * kBlock;
    if (rest % kBlock == 0)
        return;
    // A partly taken block is copied, not shared, since push_back appends to the last block
    // without checking for other owners.
    const Block& partial = *other.m_tail->blocks[full];
    auto copy = std::make_shared<Block>();
    copy->reserve(kBlock);
    copy->assign(partial.begin(), partial.begin() + std::ptrdiff_t(rest % kBlock));
    m_tail->blocks.push_back(std::move(copy));
    m_tail->size += rest % kBlock;
}

} // namespace wendroft
