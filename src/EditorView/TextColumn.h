#pragma once

#include <QPointF>

namespace wendroft {

class MarkdownTextView;

// The centred column one Markdown view lays its text out in: as wide as the theme's content
// width and the view's width allow, never under a minimum, fitted again as the view is resized.
// Main thread only.
class TextColumn
{
    Q_DISABLE_COPY_MOVE(TextColumn)

public:
    static constexpr qreal kMinimum = 280;
    static constexpr qreal kSideMargins = 112; // both sides together
    static constexpr qreal kGrowth = 160; // above the theme's content width
    static constexpr qreal kShare = 0.78; // of the view's width

    explicit TextColumn(MarkdownTextView& view);

    // The column width for a viewport of that width and the theme's content width.
    static qreal width(qreal viewportWidth, qreal contentWidth);
    // The container's origin: the column centred in the view, below the top inset.
    QPointF origin() const;
    // Sizes the container to the column the view's width gives; the controller hears of a change.
    void fitContainer();
    // Fits the container to a resized view; false when the view's width barely changed.
    bool followResize();

private:
    qreal viewWidth() const;

    MarkdownTextView& m_view;
    qreal m_lastLayoutWidth = 0;
};

} // namespace wendroft
