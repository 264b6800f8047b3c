#pragma once

#include <QRectF>

#include <chrono>
#include <optional>

namespace wendroft {

class LayoutManager;

// Idle layout of a layout manager: replaces the estimated heights of the paragraphs nearest the
// view a slice at a time, and remembers where the last slice left off so that the next one goes
// on from there.
class IdleRefinement
{
public:
    struct Result
    {
        bool remaining = false; // estimates are left for another slice
        qreal shift = 0; // how far the top of the first visible paragraph moved
    };

    Result refine(LayoutManager& manager, const QRectF& visible, std::chrono::nanoseconds budget);

private:
    // Where the last slice left off, valid while no paragraph lost its layout (same epoch) and
    // the view shows the same paragraphs.
    struct Place
    {
        quint64 epoch = 0;
        int firstVisible = 0;
        int lastVisible = 0;
        int down = 0;
        int up = 0;
    };

    // Frees what a paragraph laid out out of sight need not keep.
    static void trimUnseen(LayoutManager& manager, int paragraph, bool shown, qreal shownBottom);

    std::optional<Place> m_place;
};

} // namespace wendroft
