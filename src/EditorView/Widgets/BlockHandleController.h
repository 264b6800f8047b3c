#pragma once

#include "Editor/Operations/EditorOps.h"

#include <QBasicTimer>
#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <optional>

namespace wendroft {

class BlockHandleView;
class DragGhostView;
class DropIndicatorView;
class MarkdownTextView;

// The handle in the left margin beside the block under the pointer: its "+" adds a paragraph and
// opens the slash menu, its grip opens the block menu on a click and moves the block on a drag.
// It follows the view's mouse, text, focus and scrolling by itself once made; it holds the view
// weakly and does nothing once the view is gone. Points are in viewport coordinates. Main thread.
class BlockHandleController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BlockHandleController)

public:
    // Where the add button puts the new block: below the hovered one, or above it with Alt.
    enum class Side { Below, Above };

    static constexpr qreal kZoneLeft = 70; // the hover zone reaches this far left of the column
    static constexpr qreal kZoneRight = 24; // and this far right of it
    static constexpr qreal kLineReach = 28; // the pointer's distance from the line, vertically
    static constexpr QSizeF kHandleSize { 46, 24 };
    static constexpr qreal kHandleGap = 6; // between the handle and the column
    static constexpr qreal kDragThreshold = 4;
    static constexpr int kFirstTickMs = 100; // periodic steps while the grip is held
    static constexpr int kTickMs = 30;
    static constexpr qreal kScrollBand = 40;
    static constexpr qreal kMaxScrollStep = 24;
    static constexpr qreal kMaxGhostHeight = 240;
    static constexpr int kDropHighlightMs = 700;

    explicit BlockHandleController(MarkdownTextView& view);
    ~BlockHandleController() override;

    void hover(QPointF point);
    // Forgets the hovered block and hides the handle, except during a drag.
    void hide();
    void addBlock(Side side);
    // The drop line at the boundary where a block dragged in from outside (a drawing file) would
    // begin; hidden for none.
    void showDropLine(std::optional<int> location);

    // The grip's press, movement and release, in global coordinates; Escape cancels a drag.
    void gripPressed(QPointF global);
    void gripMoved(QPointF global);
    void gripReleased();

    // The rect a block occupies, in document coordinates (the view's content before scrolling).
    QRectF blockRect(TextRange range) const;
    // The step autoscroll takes for a pointer at y, with the visible part from top to bottom
    // (document coordinates): negative upwards, zero outside the bands.
    static qreal scrollStep(qreal y, qreal top, qreal bottom);

    BlockHandleView* handle() const { return m_handle; }
    DropIndicatorView* indicator() const { return m_indicator; }
    DragGhostView* ghost() const { return m_ghost; }
    QMenu* menu() const { return m_menu; }
    const std::optional<EditorOps::BlockUnit>& unit() const { return m_unit; }
    bool isDragging() const { return m_isDragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Motion { Immediate, Animated };
    // How a drag ends: the block moves to the drop line, or stays where it was.
    enum class DragEnd { Drop, Cancel };

    void place(const EditorOps::BlockUnit& unit, Motion motion);
    void showMenu();
    void setHighlight(std::optional<TextRange> range);
    // Document coordinates of a viewport point, and back.
    qreal scrollOffset() const;
    QPointF documentPoint(QPointF viewportPoint) const;
    QPointF documentPointFromGlobal(QPointF global) const;

    // Dragging.
    void gripStep(QPointF global);
    bool beginDrag(QPointF grippedAt);
    void updateDrag(QPointF point);
    void endDrag(DragEnd end);
    void makeGhost(TextRange range);
    void autoscroll(QPointF point);
    std::optional<EditorOps::DropSlot> slot(
        QPointF point, const EditorOps::Doc& doc, const EditorOps::BlockUnit& unit) const;
    std::optional<qreal> boundaryY(int location) const;
    // The drop line at the boundary before location, indented as the containers' blocks.
    bool placeIndicator(int location, const QList<Container>& parent);
    void stopGripTracking();

    QPointer<MarkdownTextView> m_view;
    BlockHandleView* m_handle;
    DropIndicatorView* m_indicator;
    std::optional<EditorOps::BlockUnit> m_unit;
    int m_hoveredParagraph = -1;
    bool m_isDragging = false;
    std::optional<EditorOps::DropSlot> m_dragSlot;
    DragGhostView* m_ghost = nullptr;
    QPointF m_ghostOrigin; // document coordinates
    QPointF m_gripStart; // document coordinates
    QPointer<QMenu> m_menu;

    // The grip's press: where it began and the pointer's last place, both global.
    bool m_gripHeld = false;
    bool m_cancelled = false;
    QPointF m_pressGlobal;
    QPointF m_lastGlobal;
    QBasicTimer m_ticks;
    bool m_firstTick = true;
};

} // namespace wendroft
