#include "Platform/Text/IdleRefinement.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphList.h"

#include <QElapsedTimer>

#include <algorithm>

namespace wendroft {

namespace {

// Paragraphs holding their lines, at most, beyond which idle layout keeps only the heights it
// finds.
constexpr int kMaxIdleLayouts = 4096;
// How far from the view, in characters, idle layout replaces estimates.
constexpr int kRefinementReach = 2 * 1024 * 1024;
// Lines a long paragraph keeps laid out below the view by idle layout, at most: it keeps its lines
// for edits, so its reach is bounded by their memory (88 bytes a line) rather than by characters.
constexpr int kMaxIdleLinesBelow = 3000;
// Characters of a long paragraph one step of idle layout adds: a few milliseconds' work for common
// text. A slice starts with a smaller step and sizes the next ones by the pace it measured, so text
// that shapes slowly (garbage through many fallback fonts) still leaves the thread within a frame.
constexpr int kIdleSlice = 8 * 1024;
constexpr int kFirstIdleStep = 1024;
constexpr int kSmallestIdleStep = 128;

// The step of idle layout that fits the budget at the pace the last step went.
int nextIdleStep(int step, qint64 spentNs, std::chrono::nanoseconds budget)
{
    if (spentNs <= 0)
        return kIdleSlice;
    const double fitting = double(step) * double(budget.count()) / double(spentNs);
    return int(std::clamp(fitting, double(kSmallestIdleStep), double(kIdleSlice)));
}

} // namespace

IdleRefinement::Result IdleRefinement::refine(
    LayoutManager& manager, const QRectF& visible, std::chrono::nanoseconds budget)
{
    Result result;
    ParagraphList& paragraphs = *manager.m_paragraphs;
    if (paragraphs.count() == 0 || !manager.m_container)
        return result;
    QElapsedTimer timer;
    timer.start();
    const int count = paragraphs.count();
    const qreal oldWidth = manager.usedWidth();
    const int lastVisible = manager.paragraphAtY(visible.bottom());
    const int firstVisible = std::min(lastVisible, paragraphs.indexAtY(visible.top()));
    const qreal anchorTop = paragraphs.top(firstVisible);
    for (int i = firstVisible; i <= lastVisible; ++i) {
        if (!paragraphs.isExact(i))
            manager.boxesOf(i, LayoutReach::toY(visible.bottom() - paragraphs.top(i)));
    }
    // A text still being indexed goes on with that first: its scroll range is a guess until then.
    if (manager.m_indexer.isIndexing()) {
        do
            manager.indexTail(ParagraphIndexer::kSlice);
        while (manager.m_indexer.isIndexing()
            && std::chrono::nanoseconds(timer.nsecsElapsed()) < budget);
        result.remaining = true;
        result.shift = paragraphs.top(firstVisible) - anchorTop;
        return result;
    }
    // Then the nearer of the next paragraph below and the next above, within reach of what is
    // shown: a huge text keeps estimates far away rather than keeping the thread busy for
    // minutes.
    const int reachStart = std::max(0, paragraphs.start(firstVisible) - kRefinementReach);
    const int reachEnd = paragraphs.start(lastVisible) + kRefinementReach;
    bool heightChanged = false;
    const bool resume = m_place && m_place->epoch == manager.m_layoutEpoch
        && m_place->firstVisible == firstVisible && m_place->lastVisible == lastVisible;
    // The last visible paragraph may have been laid out only as far as it is shown.
    int down = resume ? m_place->down : lastVisible;
    int up = resume ? m_place->up : firstVisible - 1;
    const auto hasIdleLinesToSpare = [&](int paragraph) {
        const ParagraphLayout* layout = paragraphs.layout(paragraph);
        if (!layout || layout->damage || layout->lines.empty())
            return true;
        const int shownEnd = layout->lineIndexAtY(visible.bottom() - paragraphs.top(paragraph));
        return int(layout->lines.size()) - shownEnd < kMaxIdleLinesBelow;
    };
    int step = kFirstIdleStep;
    for (bool first = true;; first = false) {
        down = paragraphs.nextEstimated(down);
        up = paragraphs.previousEstimated(up);
        const bool downInReach
            = down < count && manager.laidOutEnd(down) < reachEnd && hasIdleLinesToSpare(down);
        const bool upInReach = up >= 0 && paragraphs.start(up + 1) > reachStart;
        if (!downInReach && !upInReach)
            break;
        if (!first && std::chrono::nanoseconds(timer.nsecsElapsed()) >= budget) {
            result.remaining = true;
            break;
        }
        const bool below = downInReach && (!upInReach || down - lastVisible <= firstVisible - up);
        const int next = below ? down : up;
        // A long paragraph goes on a step at a time.
        const qint64 stepStart = timer.nsecsElapsed();
        const auto [unit, changed] = manager.layOutUnitQuietly(
            next, LayoutReach::toOffset(manager.laidOutEnd(next) - paragraphs.start(next) + step));
        const qint64 spent = timer.nsecsElapsed() - stepStart;
        step = nextIdleStep(step, spent, budget);
        heightChanged = heightChanged || changed;
        for (int i = unit.first; i <= unit.second; ++i)
            trimUnseen(manager, i, i >= firstVisible && i <= lastVisible,
                visible.bottom() - paragraphs.top(i));
    }
    m_place = Place { manager.m_layoutEpoch, firstVisible, lastVisible, down, up };
    result.shift = paragraphs.top(firstVisible) - anchorTop;
    if (heightChanged || manager.usedWidth() != oldWidth)
        emit manager.usedRectChanged();
    return result;
}

// Only what is shown keeps its shaping. What is not shown keeps its lines up to a bound, beyond it
// only its height; tables and long paragraphs keep their lines, which edits beside them and in
// them rely on, and a paragraph laid out partly keeps how far it got.
void IdleRefinement::trimUnseen(
    LayoutManager& manager, int paragraph, bool shown, qreal shownBottom)
{
    ParagraphList& paragraphs = *manager.m_paragraphs;
    if (!paragraphs.layout(paragraph))
        return; // a table's cell left unmade
    ParagraphLayout& layout = *paragraphs.layout(paragraph);
    if (!shown && !layout.cell && layout.pieces.size() <= 1 && layout.isComplete()
        && paragraphs.layoutCount() > kMaxIdleLayouts) {
        manager.m_shaping.remove(layout.shapedPieces());
        paragraphs.takeLayout(paragraph);
        return;
    }
    for (LayoutPiece& piece : layout.pieces) {
        if (!piece.textLayout
            || (shown && layout.lines[std::size_t(piece.firstLine)].rect.top() <= shownBottom))
            continue;
        piece.setShaping(nullptr);
        manager.m_shaping.remove(1);
    }
}

} // namespace wendroft
