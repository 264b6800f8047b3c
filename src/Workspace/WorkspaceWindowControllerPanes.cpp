// The sidebar and the inspector: showing and hiding them, and widening the window to make room.

#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/WindowAssistant.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace wendroft {
namespace {

constexpr int kSidebarIndex = 0;
constexpr int kEditorIndex = 1;
constexpr int kInspectorIndex = 2;

// Wayland places windows itself: only their size may change.
bool canMoveWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

std::optional<QRect> WorkspaceWindowController::widenedFrame(
    const QRect& frame, const QRect& area, int need, int editorWidth, PaneSide side, Motion motion)
{
    const int growth = need - (editorWidth - kEditorComfortWidth);
    if (growth <= 0)
        return std::nullopt;
    const int targetWidth = std::min(area.width(), frame.width() + growth);
    const int delta = targetWidth - frame.width();
    if (delta <= 0)
        return std::nullopt;
    int x = frame.x() - delta / 2;
    if (motion == Motion::Animated)
        x = side == PaneSide::Leading ? frame.x() - delta : frame.x();
    x = std::min(std::max(x, area.left()), area.left() + area.width() - targetWidth);
    return QRect(x, frame.y(), targetWidth, frame.height());
}

std::optional<WorkspaceWindowController::Narrowing> WorkspaceWindowController::narrowedFrame(
    const QRect& frame, int minimumWidth, int paneWidth, int editorWidth, const Widening& widening)
{
    const int spare = std::max(0, paneWidth + editorWidth - kEditorComfortWidth);
    const int shrink = std::min(frame.width() - minimumWidth, std::min(spare, widening.growth));
    if (shrink <= 0)
        return std::nullopt;
    const double ratio = double(shrink) / widening.growth;
    Narrowing made { QRect(frame.x() - int(std::lround(ratio * widening.shift)), frame.y(),
                         frame.width() - shrink, frame.height()),
        std::nullopt };
    if (widening.growth > shrink)
        made.left
            = Widening { widening.growth - shrink, int(std::lround((1 - ratio) * widening.shift)) };
    return made;
}

bool WorkspaceWindowController::isSidebarShown() const
{
    return m_splitter->sizes().value(kSidebarIndex) > 0;
}

std::optional<InspectorKind> WorkspaceWindowController::shownInspector() const
{
    if (m_splitter->sizes().value(kInspectorIndex) == 0)
        return std::nullopt;
    return m_inspector->kind();
}

void WorkspaceWindowController::setPaneWidth(QWidget* pane, int width)
{
    const int index = m_splitter->indexOf(pane);
    QList<int> sizes = m_splitter->sizes();
    sizes[kEditorIndex] -= width - sizes[index];
    sizes[index] = width;
    m_splitter->setSizes(sizes);
}

void WorkspaceWindowController::setSidebarVisible(bool visible, Motion motion)
{
    if (visible == isSidebarShown())
        return;
    if (visible) {
        widenWindow(m_sidebar, motion);
        setPaneWidth(m_sidebar, std::max(m_sidebar->minimumWidth(), m_sidebarWidth));
    } else {
        m_sidebarWidth = m_sidebar->width();
        narrowWindow(m_sidebar);
        setPaneWidth(m_sidebar, 0);
    }
    UserDefaults::standard().setValue(QStringLiteral("window.sidebarVisible"), visible);
    m_lastSidebarCollapsed = !visible;
    updatePaneButtons();
}

void WorkspaceWindowController::setOutlineVisible(bool visible)
{
    if (visible)
        setInspector(InspectorKind::Outline);
    else if (shownInspector() == InspectorKind::Outline)
        setInspector(std::nullopt);
}

void WorkspaceWindowController::setAssistantVisible(bool visible)
{
    if (visible) {
        setInspector(InspectorKind::Assistant);
        if (m_assistant)
            m_assistant->panelShown();
    } else if (shownInspector() == InspectorKind::Assistant) {
        setInspector(std::nullopt);
    }
}

void WorkspaceWindowController::applyInspectorKind(InspectorKind kind)
{
    m_inspector->setKind(kind);
    const bool assistant = kind == InspectorKind::Assistant;
    m_inspector->setMinimumWidth(assistant ? 300 : 200);
    m_inspector->setMaximumWidth(assistant ? 560 : 360);
}

void WorkspaceWindowController::setInspector(std::optional<InspectorKind> kind)
{
    const bool wasCollapsed = !shownInspector();
    if (!kind) {
        if (wasCollapsed)
            return;
        m_inspectorWidth = m_inspector->width();
        narrowWindow(m_inspector);
        setPaneWidth(m_inspector, 0);
    } else {
        if (shownInspector() == kind)
            return;
        applyInspectorKind(*kind);
        // Also for a switch of content: the assistant needs more room than the outline.
        widenWindow(m_inspector, Motion::Animated);
        const int width = std::clamp(std::max(m_inspectorWidth, m_inspector->width()),
            m_inspector->minimumWidth(), m_inspector->maximumWidth());
        setPaneWidth(m_inspector, width);
    }
    m_lastInspectorCollapsed = !shownInspector();
    rememberInspector();
    updatePaneButtons();
}

void WorkspaceWindowController::rememberInspector()
{
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(
        QStringLiteral("window.outlineVisible"), shownInspector() == InspectorKind::Outline);
    defaults.setValue(
        QStringLiteral("window.assistantVisible"), shownInspector() == InspectorKind::Assistant);
}

void WorkspaceWindowController::widenWindow(QWidget* pane, Motion motion)
{
    if (m_window->isFullScreen())
        return;
    const bool collapsed = m_splitter->sizes().value(m_splitter->indexOf(pane)) == 0;
    const int paneWidth
        = collapsed ? (pane == m_sidebar ? m_sidebarWidth : m_inspectorWidth) : pane->width();
    int need = std::max(pane->minimumWidth(), paneWidth);
    if (!collapsed)
        need -= paneWidth;
    const QScreen* screen
        = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect frame = m_window->geometry();
    const QRect area = screen ? screen->availableGeometry() : frame;
    const std::optional<QRect> widened = widenedFrame(frame, area, need, m_container->width(),
        pane == m_sidebar ? PaneSide::Leading : PaneSide::Trailing, motion);
    if (!widened)
        return;
    if (canMoveWindows())
        m_window->setGeometry(*widened);
    else
        m_window->resize(widened->size());
    const auto record = std::ranges::find_if(
        m_widened, [pane](const auto& entry) { return entry.first == pane; });
    const Widening added { widened->width() - frame.width(), widened->x() - frame.x() };
    if (record == m_widened.end())
        m_widened.emplace_back(pane, added);
    else
        record->second
            = { record->second.growth + added.growth, record->second.shift + added.shift };
    m_widenedWindowWidth = widened->width();
}

void WorkspaceWindowController::narrowWindow(QWidget* pane)
{
    if (m_window->isFullScreen())
        return;
    const auto record = std::ranges::find_if(
        m_widened, [pane](const auto& entry) { return entry.first == pane; });
    if (record == m_widened.end())
        return;
    const Widening widening = record->second;
    m_widened.erase(record);
    const QRect frame = m_window->geometry();
    // A window the user resized since keeps its size: nothing is given back any more.
    if (std::abs(frame.width() - m_widenedWindowWidth) >= 1) {
        m_widened.clear();
        return;
    }
    const std::optional<Narrowing> narrowed = narrowedFrame(
        frame, m_window->minimumWidth(), pane->width(), m_container->width(), widening);
    if (!narrowed)
        return;
    if (canMoveWindows())
        m_window->setGeometry(narrowed->frame);
    else
        m_window->resize(narrowed->frame.size());
    m_widenedWindowWidth = narrowed->frame.width();
    if (narrowed->left)
        m_widened.emplace_back(pane, *narrowed->left);
}

// A divider dragged until a pane collapsed, or out again.
void WorkspaceWindowController::panesDidResize()
{
    const bool inspectorCollapsed = !shownInspector();
    if (inspectorCollapsed != m_lastInspectorCollapsed) {
        m_lastInspectorCollapsed = inspectorCollapsed;
        rememberInspector();
    }
    const bool sidebarCollapsed = !isSidebarShown();
    if (sidebarCollapsed != m_lastSidebarCollapsed) {
        m_lastSidebarCollapsed = sidebarCollapsed;
        UserDefaults::standard().setValue(
            QStringLiteral("window.sidebarVisible"), !sidebarCollapsed);
    }
    updatePaneButtons();
}

void WorkspaceWindowController::updatePaneButtons()
{
    for (const auto& tab : m_tabs) {
        if (tab->residentEditor)
            updateButtons(*tab->residentEditor);
    }
}

void WorkspaceWindowController::updateButtons(EditorViewController& pane)
{
    StatusBarView* bar = pane.statusBar();
    bar->sidebarButton()->setActive(isSidebarShown());
    bar->outlineButton()->setActive(shownInspector() == InspectorKind::Outline);
    bar->assistantButton()->setActive(shownInspector() == InspectorKind::Assistant);
}

} // namespace wendroft
