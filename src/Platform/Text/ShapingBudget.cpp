/*
 * Keeps the number of shaped pieces bounded by dropping the shaping of those used longest ago; the
 * running count triggers the work, and the pieces themselves are then counted.
 */
#include "Platform/Text/ShapingBudget.h"

#include "Platform/Text/ParagraphList.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace wendroft {

namespace {

// Shaped pieces kept at most; the oldest half loses its shaping (not its boxes) beyond it.
constexpr int kMaxShapedPieces = 1024;

} // namespace

void ShapingBudget::limit(ParagraphList& paragraphs)
{
    if (m_shaped > kMaxShapedPieces)
        freeOldest(paragraphs);
}

void ShapingBudget::freeOldest(ParagraphList& paragraphs)
{
    std::vector<std::pair<quint64, LayoutPiece*>> shaped;
    paragraphs.forEachLayout([&](int, ParagraphLayout& layout) {
        for (LayoutPiece& piece : layout.pieces) {
            // A use of the whole paragraph counts for each of its pieces, so the later stamp
            // decides.
            if (piece.textLayout)
                shaped.emplace_back(std::max(piece.lastUse, layout.lastUse), &piece);
        }
    });
    // The exact count replaces the running one, and may show that nothing needs freeing.
    m_shaped = int(shaped.size());
    if (m_shaped <= kMaxShapedPieces / 2)
        return;
    const auto half = shaped.begin() + std::ptrdiff_t(shaped.size() / 2);
    // Only the split matters, not a full sort: of 1100 pieces the 550 with the lowest stamps come
    // first.
    std::nth_element(shaped.begin(), half, shaped.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = shaped.begin(); it != half; ++it)
        it->second->setShaping(nullptr);
    m_shaped -= int(half - shaped.begin());
}

} // namespace wendroft
