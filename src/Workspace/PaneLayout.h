#pragma once

#include "Workspace/InspectorViewController.h"

#include <QRect>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMainWindow;
class QSplitter;

namespace wendroft {

// The window's panes side by side in one split view: the sidebar, the editor and the inspector.
// Shows and hides the side panes at their last widths, and widens the window for a pane that
// needs room, giving that room back when the pane closes unless the window was resized since.
// Main thread only.
class PaneLayout
{
public:
    // How much wider a window was made for a pane and how far it moved, to give back later.
    struct Widening
    {
        int growth = 0;
        int shift = 0; // negative: to the left
        friend bool operator==(const Widening&, const Widening&) = default;
    };
    enum class PaneSide { Leading, Trailing };
    // Animated pane changes grow the window away from the pane; immediate ones grow it evenly.
    enum class Motion { Animated, Immediate };
    static constexpr int kEditorComfortWidth = 860; // what the editor keeps when a pane opens

    // Pure: the window frame that gives a pane needing `need` more points room while the editor
    // keeps its comfort width, within the screen area; none when nothing has to change. Animated
    // openings grow away from the pane's side, others evenly.
    static std::optional<QRect> widenedFrame(const QRect& frame, const QRect& area, int need,
        int editorWidth, PaneSide side, Motion motion);
    // Pure: the frame after a pane of paneWidth closed, giving back what it was widened by as far
    // as the editor keeps its comfort width, and what is left to give back later; none when
    // nothing changes.
    struct Narrowing
    {
        QRect frame;
        std::optional<Widening> left;
    };
    static std::optional<Narrowing> narrowedFrame(const QRect& frame, int minimumWidth,
        int paneWidth, int editorWidth, const Widening& widening);

    // Puts the three panes into the window, the side panes collapsed; the inspector shows kind's
    // content when it opens.
    PaneLayout(QMainWindow& window, QWidget& sidebar, QWidget& editor,
        InspectorViewController& inspector, InspectorKind kind);
    PaneLayout(const PaneLayout&) = delete;
    PaneLayout& operator=(const PaneLayout&) = delete;

    // Sizes a new window's panes: the sidebar collapsed, the inspector shown or not; both open
    // later at the widths given.
    void start(int windowWidth, int sidebarWidth, int inspectorWidth, bool inspectorShown);

    bool isSidebarShown() const;
    // The inspector's content while it is shown.
    std::optional<InspectorKind> shownInspector() const;
    void showSidebar(Motion motion);
    void hideSidebar();
    // Also for a switch of content: the assistant needs more room than the outline.
    void showInspector(InspectorKind kind);
    void hideInspector();

    // Which side panes went from shown to collapsed or back since the last call or change made
    // here: a divider dragged to the edge, or out again.
    struct Collapses
    {
        bool sidebar = false;
        bool inspector = false;
    };
    Collapses takeCollapses();

    // A divider was dragged.
    std::function<void()> onDividerMoved;

private:
    void setInspectorKind(InspectorKind kind);
    void setWidth(QWidget& pane, int width);
    void widen(QWidget& pane, Motion motion);
    void narrow(QWidget& pane);

    QMainWindow& m_window;
    QSplitter* m_splitter;
    QWidget& m_sidebar;
    QWidget& m_editor;
    InspectorViewController& m_inspector;
    int m_sidebarWidth = 0; // as last shown
    int m_inspectorWidth = 0;
    bool m_sidebarCollapsed = true;
    bool m_inspectorCollapsed = true;
    std::vector<std::pair<const QWidget*, Widening>> m_widened;
    int m_widenedWindowWidth = 0;
};

} // namespace wendroft
