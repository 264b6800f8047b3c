// The sidebar and the inspector: showing and hiding them, widening the window to make room, and
// what they show: the workspace tree, the outline and quick open.

#include "Navigation/OutlineViewController.h"
#include "Navigation/QuickOpenController.h"
#include "Navigation/SidebarViewController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutlineRefresher.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/WindowAssistant.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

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

QString folderOf(const QString& file)
{
    return QDir::cleanPath(QFileInfo(file).absolutePath());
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
    // A window without a folder is rooted at its document's folder when the sidebar opens.
    if (visible)
        ensureWorkspaceRoot();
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
    settlePanes();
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
    QTimer::singleShot(delay(kComposerFocusDelayMs), this, [this] {
        if (shownInspector() == InspectorKind::Assistant)
            focusComposer();
    });
}

// The menu command first jumps into an open chat and hides it only from there; the status bar's
// button hides it at once.
void WorkspaceWindowController::toggleAssistantPane()
{
    if (shownInspector() != InspectorKind::Assistant)
        setAssistantVisible(true);
    else if (m_assistant && !m_assistant->isComposerFocused())
        focusComposer();
    else
        setInspector(std::nullopt);
}

void WorkspaceWindowController::focusComposer()
{
    if (m_assistant && m_assistant->panel() && m_assistant->panel()->window() == m_window.get())
        m_assistant->focusComposer();
}

void WorkspaceWindowController::focusDocument()
{
    m_current->editorVC().focusText();
}

// The keys go back to the document when the focus is in what is about to go out of sight.
void WorkspaceWindowController::returnFocusToDocument(const QWidget* leaving)
{
    const QWidget* focus = m_window->focusWidget();
    if (focus && (focus == leaving || leaving->isAncestorOf(focus)))
        focusDocument();
}

// A collapsed pane stays in the split view, moved out of sight: disabled, it can neither hold
// the focus nor take keys (a hidden tree would rename or trash on Return or Ctrl+Delete).
void WorkspaceWindowController::settlePanes()
{
    const bool sidebar = isSidebarShown();
    const bool inspector = shownInspector().has_value();
    if (!sidebar)
        returnFocusToDocument(m_sidebar);
    if (!inspector)
        returnFocusToDocument(m_inspector);
    m_sidebar->setEnabled(sidebar);
    m_inspector->setEnabled(inspector);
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
        if (!wasCollapsed)
            returnFocusToDocument(m_inspector->kind() == InspectorKind::Outline
                    ? m_inspector->outline()
                    : m_inspector->assistant());
        applyInspectorKind(*kind);
        // Also for a switch of content: the assistant needs more room than the outline.
        widenWindow(m_inspector, Motion::Animated);
        const int width = std::clamp(std::max(m_inspectorWidth, m_inspector->width()),
            m_inspector->minimumWidth(), m_inspector->maximumWidth());
        setPaneWidth(m_inspector, width);
    }
    m_lastInspectorCollapsed = !shownInspector();
    rememberInspector();
    settlePanes();
    updatePaneButtons();
    if (kind == InspectorKind::Outline)
        refreshOutline();
    else if (kind == InspectorKind::Assistant && m_assistant)
        m_assistant->panelShown();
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
        refreshOutline();
        if (shownInspector() == InspectorKind::Assistant && m_assistant)
            m_assistant->panelShown();
    }
    const bool sidebarCollapsed = !isSidebarShown();
    if (sidebarCollapsed != m_lastSidebarCollapsed) {
        m_lastSidebarCollapsed = sidebarCollapsed;
        UserDefaults::standard().setValue(
            QStringLiteral("window.sidebarVisible"), !sidebarCollapsed);
    }
    settlePanes();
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

void WorkspaceWindowController::wireWorkspaceCallbacks()
{
    m_outline->onSelect = [this](const OutlineItem& item) {
        EditorViewController& pane = m_current->editorVC();
        if (pane.isSourceMode())
            pane.source().scroll(item.location);
        else
            pane.editor().scroll(item.location);
    };
    m_sidebar->onOpenFile = [this](const QString& path) { openFromSidebar(path); };
    m_sidebar->onRenamed = [this](const QString& from, const QString& to) { fileMoved(from, to); };
    m_sidebar->onTrashed = [this](const QString& path) { fileTrashed(path); };
    m_sidebar->onFilesChanged = [this] { m_index->invalidate(); };
    m_sidebar->onChooseFolder = [this] { chooseWorkspaceFolder(); };
}

void WorkspaceWindowController::refreshOutline()
{
    m_outlineRefresher->refresh();
}

// A file chosen in the sidebar or quick open comes forward where it is already shown, else opens
// here; the sidebar's selection follows this window's current tab either way.
void WorkspaceWindowController::openFromSidebar(const QString& path)
{
    if (!openInWorkspace || !openInWorkspace(path, this))
        openFile(path, true, false);
    m_sidebar->reveal(m_current->fileURL().value_or(QString()));
}

void WorkspaceWindowController::chooseWorkspaceFolder()
{
    auto* panel = new QFileDialog(m_window.get(), L(QStringLiteral("panel.openFolder")));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (!folder.isEmpty())
            openWorkspace(folder, true);
    });
    panel->open();
}

void WorkspaceWindowController::ensureWorkspaceRoot()
{
    const std::optional<QString> file = m_current->fileURL();
    if (m_workspaceRoot || !file)
        return;
    m_workspaceRoot = folderOf(*file);
    m_sidebar->setRoot(*m_workspaceRoot);
    m_sidebar->reveal(*file);
    rebuildIndex();
}

void WorkspaceWindowController::rebuildIndex()
{
    if (m_workspaceRoot)
        indexRoot(*m_workspaceRoot);
}

// An open quick-open list picks up the entries once the scan ends.
void WorkspaceWindowController::indexRoot(const QString& root)
{
    m_indexRoot = root;
    m_index->rebuild(root, [self = QPointer(this)] {
        if (self && self->m_quickOpen && self->m_quickOpen->panel()
            && self->m_quickOpen->panel()->isVisible())
            self->m_quickOpen->refreshResults();
    });
}

void WorkspaceWindowController::quickOpen()
{
    std::optional<QString> root = m_workspaceRoot;
    if (!root) {
        if (const std::optional<QString> file = m_current->fileURL())
            root = folderOf(*file);
    }
    if (!root) {
        chooseWorkspaceFolder();
        return;
    }
    if (m_indexRoot != root || !m_index->isReady())
        indexRoot(*root);
    const QStringList recents = UserDefaults::standard()
                                    .stringList(QStringLiteral("app.recentFiles"))
                                    .value_or(QStringList());
    m_quickOpen = std::make_unique<QuickOpenController>(
        *m_index, recents, [self = QPointer(this)](const QString& path) {
            if (self)
                self->openFromSidebar(path);
        });
    m_quickOpen->show(m_window.get());
}

} // namespace wendroft
