#pragma once

#include "Workspace/InspectorViewController.h"
#include "Workspace/PaneLayout.h"

#include <QObject>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QMainWindow;

namespace wendroft {

class EditorViewController;
class UserDefaults;
class WindowAssistant;
class WindowHost;

// The window's side panes as the user works them: the sidebar and the inspector (outline or
// assistant) shown and hidden by menu command, status bar button or divider; the keys taken out
// of a pane going out of sight; the choice remembered for the next window; every tab's status bar
// buttons kept in step. Main thread only.
class SidePanes : public QObject
{
    Q_DISABLE_COPY_MOVE(SidePanes)

public:
    static constexpr int kComposerFocusDelayMs = 50; // after the assistant's pane opened

    // Pure: the content size of a new window for the screen's free area (none without a screen)
    // and the inspector content remembered from the last window.
    static QSize initialContentSize(
        const std::optional<QRect>& screenArea, std::optional<InspectorKind> remembered);
    // The inspector content remembered in the defaults: the assistant wins over the outline.
    static std::optional<InspectorKind> savedInspectorKind(const UserDefaults& defaults);

    // Lays the sidebar, the editor and the inspector out in the window, the side panes collapsed;
    // the inspector opens on the remembered content (the outline when none).
    SidePanes(WindowHost& host, QMainWindow& window, QWidget& sidebar, QWidget& editor,
        InspectorViewController& inspector, std::optional<InspectorKind> remembered);

    // A new window's panes: the inspector shows only what was remembered.
    void start(int windowWidth, std::optional<InspectorKind> remembered);
    // The window's assistant, whose panel the inspector shows from now on.
    void setAssistant(WindowAssistant* assistant);

    // Before the sidebar opens: the window may need a folder to show.
    std::function<void()> onSidebarOpening;
    // The outline may have come into sight.
    std::function<void()> outlineNeedsRefresh;

    bool isSidebarShown() const { return m_layout.isSidebarShown(); }
    // The inspector's content while it is shown.
    std::optional<InspectorKind> shownInspector() const { return m_layout.shownInspector(); }
    void setSidebarVisible(bool visible, PaneLayout::Motion motion = PaneLayout::Motion::Animated);
    void setOutlineVisible(bool visible);
    void setAssistantVisible(bool visible);
    // The assistant's menu command: shows the assistant, else focuses its chat, else hides it.
    void toggleAssistantPane();

    // A collapsed pane is disabled; the status bars' buttons show what is open.
    void settle();
    // Wires a tab's status bar buttons to the panes.
    void wireButtons(EditorViewController& pane);

private:
    void setInspector(std::optional<InspectorKind> kind);
    void dividerMoved();
    void returnFocusToDocument(const QWidget* leaving);
    void focusComposer();
    void rememberInspector();
    void updateButtons(EditorViewController& pane);

    WindowHost& m_host;
    QMainWindow& m_window;
    QWidget& m_sidebar;
    InspectorViewController& m_inspector;
    PaneLayout m_layout;
    WindowAssistant* m_assistant = nullptr;
};

} // namespace wendroft
