#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QMenu;

namespace wendroft {

// The strip of document tabs along the top of the editor column: one rounded tab per document, a
// "+" button, scrolling when the tabs do not fit, hover feedback, close buttons and dirty dots,
// drag reordering, middle-click close and a context menu per tab. Its blank parts behave like a
// title bar. It keeps no document state: the owner hands it the tabs and follows its callbacks.
// Main thread only.
class TabStripView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TabStripView)

public:
    struct Tab
    {
        QString title;
        std::optional<QString> path; // the tooltip; none for an untitled tab
        bool isDirty = false;
        friend bool operator==(const Tab&, const Tab&) = default;
    };

    // The strip's geometry, in the strip's coordinates (y downwards from the top edge).
    struct Frames
    {
        std::vector<QRectF> tabs;
        QRectF plus;
        QRectF viewport; // the scrolling area that holds the tabs
        qreal contentWidth = 0; // all tabs with their gaps
        qreal offset = 0; // the scroll offset, clamped
    };

    enum class HitKind { Tab, Close, Plus, None };
    struct Hit
    {
        HitKind kind = HitKind::None;
        int index = -1; // for Tab and Close
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    static constexpr qreal kMargin = 8;
    static constexpr qreal kPlusSpace = 30;
    static constexpr qreal kGap = 2;
    static constexpr qreal kMinTabWidth = 104;
    static constexpr qreal kMaxTabWidth = 200;
    static constexpr qreal kBandTop = 4;
    static constexpr qreal kBandHeight = 26;
    static constexpr qreal kDragThreshold = 3;

    explicit TabStripView(QWidget* parent = nullptr);

    // Pure: the frames of count tabs in a strip of the given size for a requested scroll offset.
    static Frames frames(QSizeF size, qreal leadingInset, int count, qreal requestedOffset);
    Frames frames() const;
    Hit hit(QPointF point) const;

    void setTabs(std::vector<Tab> tabs, int selected);
    const std::vector<Tab>& tabs() const { return m_tabs; }
    int selected() const { return m_selected; }
    void setLeadingInset(qreal inset);
    qreal leadingInset() const { return m_leadingInset; }
    qreal scrollOffset() const { return m_scrollOffset; }
    // A tab follows the pointer: the press on it moved more than the threshold.
    bool isDragging() const { return m_drag && m_drag->active; }
    // Scrolls just enough for the tab to lie inside the viewport; does not redraw.
    void ensureVisible(int index);
    void relayout();
    QString toolTipAt(QPointF point) const;

    QSize sizeHint() const override { return { 400, int(kBandTop + kBandHeight + 4) }; }

    std::function<void(int)> onSelect;
    std::function<void(int)> onClose;
    std::function<void()> onNew;
    std::function<void(int from, int to)> onMove;
    // The menu for a tab; the strip shows it and deletes it when it closes.
    std::function<QMenu*(int)> contextMenu;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Drag
    {
        int index = 0; // the dragged tab's current slot
        qreal grab = 0; // pointer x minus the tab's left edge at the press
        qreal startX = 0;
        bool active = false;
        qreal x = 0; // the dragged tab's left edge
    };

    void updateHover(std::optional<QPointF> point);
    void drag(qreal x);
    void drawTab(QPainter& painter, int index, const QRectF& rect) const;
    void drawPlus(QPainter& painter, const QRectF& rect) const;
    bool isDark() const;

    std::vector<Tab> m_tabs;
    int m_selected = 0;
    qreal m_leadingInset = 0;
    qreal m_scrollOffset = 0; // clamped at every use
    std::optional<int> m_hoverIndex;
    bool m_hoverClose = false;
    bool m_hoverPlus = false;
    Hit m_pressed;
    std::optional<Drag> m_drag;
};

// The action of a double click on a blank part of the title bar: maximize or restore the window.
namespace TitleBar {
void performDoubleClick(QWidget* window);
}

} // namespace wendroft
