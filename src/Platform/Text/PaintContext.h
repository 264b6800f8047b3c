#pragma once

#include "Platform/Text/TextRange.h"

#include <QColor>
#include <QPointF>

#include <optional>

namespace wendroft {

// What a view tells its layout manager for one redraw. Layout never depends on it, so a
// selection change or an appearance switch repaints without laying anything out.
struct PaintContext
{
    QPointF origin; // the text container's origin in the view
    std::optional<TextRange> selection; // none, or empty for a caret: nothing is painted
    QColor selectionColor; // resolved for the appearance
    bool darkAppearance = false; // resolves dynamic colours
    qreal devicePixelRatio = 2; // the window's scale; 2 when drawing off screen
};

} // namespace wendroft
