/*
 * Takes each wish to show or hide a side pane through the same steps: the layout changes first,
 * then the choice is saved, then settle moves the focus, enables or disables the panes and updates
 * the buttons. A dragged divider joins in after the layout step, since the panes have moved
 * already. What is open is asked of the layout each time and not copied here. Until setAssistant
 * is called there is no assistant, and the steps that need one are skipped.
 */
#include "Workspace/SidePanes.h"

#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/WindowAssistant.h"
#include "Workspace/WindowHost.h"

#include <QMainWindow>
#include <QTimer>

#include <cmath>

namespace wendroft {

namespace {

// Room for a heading of some thirty characters: at its minimum the outline elides most of them.
constexpr int kOutlineOpeningWidth = 260;
// Without any screen the window is sized for a common laptop display.
constexpr QSize kFallbackScreen(1440, 900);

int roundedPoints(double value)
{
    return int(std::lround(value)); // halves away from zero
}

} // namespace

QSize SidePanes::initialContentSize(
    const std::optional<QRect>& screenArea, std::optional<InspectorKind> remembered)
{
    const QSize area = screenArea ? screenArea->size() : kFallbackScreen;
    // On a 1440 by 900 area 92 percent is 1325, capped to 1120, and 90 percent of the height is
    // 810, capped to 760; a remembered assistant raises the width to 1160. The area has the last
    // word: 1000 points wide gives 920, raised to 1160 for the assistant, then cut to 1000.
    int width = std::min(roundedPoints(0.92 * area.width()), 1120);
    if (remembered == InspectorKind::Outline)
        width = std::max(width, 1060);
    else if (remembered == InspectorKind::Assistant)
        width = std::max(width, 1160);
    return { std::min(area.width(), width), std::min(roundedPoints(0.9 * area.height()), 760) };
}

std::optional<InspectorKind> SidePanes::savedInspectorKind(const UserDefaults& defaults)
{
    if (defaults.value(Settings::kAssistantVisible))
        return InspectorKind::Assistant;
    if (defaults.value(Settings::kOutlineVisible))
        return InspectorKind::Outline;
    return std::nullopt;
}

SidePanes::SidePanes(WindowHost& host, QMainWindow& window, QWidget& sidebar, QWidget& editor,
    InspectorViewController& inspector, std::optional<InspectorKind> remembered)
    : m_host(host)
    , m_window(window)
    , m_sidebar(sidebar)
    , m_inspector(inspector)
    , m_layout(window, sidebar, editor, inspector, remembered.value_or(InspectorKind::Outline))
{
    m_layout.onDividerMoved = [this] { dividerMoved(); };
}

void SidePanes::start(int windowWidth, std::optional<InspectorKind> remembered)
{
    // With nothing remembered the inspector stays collapsed but still gets the outline's 260
    // points as the width for a later opening.
    m_layout.start(windowWidth, m_sidebar.minimumWidth(),
        remembered == InspectorKind::Assistant ? m_inspector.minimumWidth() : kOutlineOpeningWidth,
        remembered.has_value());
}

void SidePanes::setAssistant(WindowAssistant* assistant)
{
    m_assistant = assistant;
    // The assistant must not be null here, since its panel is asked for at once.
    m_inspector.setAssistant(m_assistant->panel());
    // A new window can start with the assistant's pane already open; start does not call
    // panelShown, so it is made up for here.
    if (shownInspector() == InspectorKind::Assistant)
        m_assistant->panelShown();
}

void SidePanes::setSidebarVisible(bool visible, PaneLayout::Motion motion)
{
    // Runs even when the sidebar is shown already. The state is read after it, so if the handler
    // opens the sidebar itself, the rest is skipped.
    if (visible && onSidebarOpening)
        onSidebarOpening();
    if (visible == isSidebarShown())
        return;
    if (visible)
        m_layout.showSidebar(motion);
    else
        m_layout.hideSidebar();
    UserDefaults::standard().setValue(Settings::kSidebarVisible, visible);
    settle();
}

void SidePanes::setOutlineVisible(bool visible)
{
    // Hiding the outline must not close an inspector that shows the assistant, so it acts only on
    // its own content.
    if (visible)
        setInspector(InspectorKind::Outline);
    else if (shownInspector() == InspectorKind::Outline)
        setInspector(std::nullopt);
}

void SidePanes::setAssistantVisible(bool visible)
{
    if (!visible) {
        if (shownInspector() == InspectorKind::Assistant)
            setInspector(std::nullopt);
        return;
    }
    if (shownInspector() == InspectorKind::Assistant) {
        focusComposer();
        return;
    }
    setInspector(InspectorKind::Assistant);
    // The composer takes the keys once the pane has opened.
    QTimer::singleShot(m_host.delay(kComposerFocusDelayMs), this, [this] {
        // The pane may have been closed or switched to the outline during the delay.
        if (shownInspector() == InspectorKind::Assistant)
            focusComposer();
    });
}

// The menu command first jumps into an open chat and hides it only from there; the status bar's
// button hides it at once.
void SidePanes::toggleAssistantPane()
{
    if (shownInspector() != InspectorKind::Assistant)
        setAssistantVisible(true);
    else if (m_assistant && !m_assistant->isComposerFocused())
        focusComposer();
    else
        setInspector(std::nullopt);
}

void SidePanes::focusComposer()
{
    // The panel must sit in this window, or the focus would be set in another one.
    if (m_assistant && m_assistant->panel() && m_assistant->panel()->window() == &m_window)
        m_assistant->focusComposer();
}

// The keys go back to the document when the focus is in what is about to go out of sight.
void SidePanes::returnFocusToDocument(const QWidget* leaving)
{
    // This is the window's own focus widget, known even while the window is inactive. A widget is
    // not its own ancestor, hence the separate test for equality.
    const QWidget* focus = m_window.focusWidget();
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        m_host.current().editorVC().focusText();
}

// A collapsed pane stays in the split view, moved out of sight: disabled, it can neither hold
// the focus nor take keys (a hidden tree would rename or trash on Return or Ctrl+Delete).
void SidePanes::settle()
{
    const bool sidebar = isSidebarShown();
    const bool inspector = shownInspector().has_value();
    // The focus moves before the panes are disabled: Qt takes the focus away from a widget being
    // disabled, and the test for where it was would then fail.
    if (!sidebar)
        returnFocusToDocument(&m_sidebar);
    if (!inspector)
        returnFocusToDocument(&m_inspector);
    m_sidebar.setEnabled(sidebar);
    m_inspector.setEnabled(inspector);
    for (const auto& tab : m_host.tabs()) {
        if (tab->residentEditor)
            updateButtons(*tab->residentEditor);
    }
}

void SidePanes::setInspector(std::optional<InspectorKind> kind)
{
    // Read before the layout changes, as it tells an opening from a switch of content.
    const bool wasCollapsed = !shownInspector();
    if (!kind) {
        if (wasCollapsed)
            return;
        m_layout.hideInspector();
    } else {
        if (shownInspector() == kind)
            return;
        // On a switch the inspector stays open, so settle would leave the focus in the content
        // going out of sight. This has to come before showInspector, while kind() still names the
        // old content.
        if (!wasCollapsed)
            returnFocusToDocument(m_inspector.kind() == InspectorKind::Outline
                    ? m_inspector.outline()
                    : m_inspector.assistant());
        m_layout.showInspector(*kind);
    }
    rememberInspector();
    settle();
    // The content is told last, when its pane is open and enabled.
    if (kind == InspectorKind::Outline && outlineNeedsRefresh)
        outlineNeedsRefresh();
    else if (kind == InspectorKind::Assistant && m_assistant)
        m_assistant->panelShown();
}

void SidePanes::rememberInspector()
{
    UserDefaults& defaults = UserDefaults::standard();
    // Both keys are written each time, so at most one is true and a switch clears the other.
    defaults.setValue(Settings::kOutlineVisible, shownInspector() == InspectorKind::Outline);
    defaults.setValue(Settings::kAssistantVisible, shownInspector() == InspectorKind::Assistant);
}

// A divider dragged until a pane collapsed, or out again.
void SidePanes::dividerMoved()
{
    const PaneLayout::Collapses changed = m_layout.takeCollapses();
    if (changed.inspector) {
        rememberInspector();
        if (outlineNeedsRefresh)
            outlineNeedsRefresh();
        if (shownInspector() == InspectorKind::Assistant && m_assistant)
            m_assistant->panelShown();
    }
    if (changed.sidebar)
        UserDefaults::standard().setValue(Settings::kSidebarVisible, isSidebarShown());
    settle();
}

void SidePanes::wireButtons(EditorViewController& pane)
{
    StatusBarView* bar = pane.statusBar();
    bar->onToggleSidebar = [this] { setSidebarVisible(!isSidebarShown()); };
    bar->onToggleOutline
        = [this] { setOutlineVisible(shownInspector() != InspectorKind::Outline); };
    bar->onToggleAssistant
        = [this] { setAssistantVisible(shownInspector() != InspectorKind::Assistant); };
    // Sets the buttons' first state, which otherwise would wait for the next settle.
    updateButtons(pane);
}

void SidePanes::updateButtons(EditorViewController& pane)
{
    StatusBarView* bar = pane.statusBar();
    bar->sidebarButton()->setActive(isSidebarShown());
    bar->outlineButton()->setActive(shownInspector() == InspectorKind::Outline);
    bar->assistantButton()->setActive(shownInspector() == InspectorKind::Assistant);
}

} // namespace wendroft
