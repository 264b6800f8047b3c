#include "Platform/Text/LineBoxes.h"

#include <algorithm>

namespace wendroft {

LineBox& LineBoxes::edit(std::size_t index)
{
    if (index < kBlock)
        return m_head[index];
    index -= kBlock;
    std::shared_ptr<Block>& block = m_tail->blocks[index / kBlock];
    if (block.use_count() > 1)
        block = std::make_shared<Block>(*block);
    return (*block)[index % kBlock];
}

void LineBoxes::push_back(const LineBox& box)
{
    if (m_head.size() < kBlock) {
        m_head.push_back(box);
        return;
    }
    if (!m_tail)
        m_tail = std::make_unique<Tail>();
    // Only full blocks are shared, and a full block takes no more boxes.
    if (m_tail->size % kBlock == 0) {
        m_tail->blocks.push_back(std::make_shared<Block>());
        m_tail->blocks.back()->reserve(kBlock);
    }
    m_tail->blocks.back()->push_back(box);
    ++m_tail->size;
}

void LineBoxes::assignPrefix(const LineBoxes& other, std::size_t count)
{
    count = std::min(count, other.size());
    const std::size_t head = std::min(count, kBlock);
    m_head.assign(other.m_head.begin(), other.m_head.begin() + std::ptrdiff_t(head));
    m_tail.reset();
    if (count <= kBlock)
        return;
    m_tail = std::make_unique<Tail>();
    const std::size_t rest = count - kBlock;
    const std::size_t full = rest / kBlock;
    m_tail->blocks.assign(
        other.m_tail->blocks.begin(), other.m_tail->blocks.begin() + std::ptrdiff_t(full));
    m_tail->size = full * kBlock;
    if (rest % kBlock == 0)
        return;
    const Block& partial = *other.m_tail->blocks[full];
    auto copy = std::make_shared<Block>();
    copy->reserve(kBlock);
    copy->assign(partial.begin(), partial.begin() + std::ptrdiff_t(rest % kBlock));
    m_tail->blocks.push_back(std::move(copy));
    m_tail->size += rest % kBlock;
}

} // namespace wendroft
