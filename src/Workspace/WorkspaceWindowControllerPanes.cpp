// The sidebar and the inspector: when they show, where the keys go as they open and close, and
// what they show: the workspace tree, the outline and quick open.

#include "Navigation/OutlineViewController.h"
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
#include "Workspace/WorkspaceSearch.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

namespace wendroft {
namespace {

QString folderOf(const QString& file)
{
    return QDir::cleanPath(QFileInfo(file).absolutePath());
}

} // namespace

bool WorkspaceWindowController::isSidebarShown() const
{
    return m_panes->isSidebarShown();
}

std::optional<InspectorKind> WorkspaceWindowController::shownInspector() const
{
    return m_panes->shownInspector();
}

void WorkspaceWindowController::setSidebarVisible(bool visible, PaneLayout::Motion motion)
{
    // A window without a folder is rooted at its document's folder when the sidebar opens.
    if (visible)
        ensureWorkspaceRoot();
    if (visible == isSidebarShown())
        return;
    if (visible)
        m_panes->showSidebar(motion);
    else
        m_panes->hideSidebar();
    UserDefaults::standard().setValue(QStringLiteral("window.sidebarVisible"), visible);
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
    current().editorVC().focusText();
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

void WorkspaceWindowController::setInspector(std::optional<InspectorKind> kind)
{
    const bool wasCollapsed = !shownInspector();
    if (!kind) {
        if (wasCollapsed)
            return;
        m_panes->hideInspector();
    } else {
        if (shownInspector() == kind)
            return;
        if (!wasCollapsed)
            returnFocusToDocument(m_inspector->kind() == InspectorKind::Outline
                    ? m_inspector->outline()
                    : m_inspector->assistant());
        m_panes->showInspector(*kind);
    }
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

// A divider dragged until a pane collapsed, or out again.
void WorkspaceWindowController::panesDidResize()
{
    const PaneLayout::Collapses changed = m_panes->takeCollapses();
    if (changed.inspector) {
        rememberInspector();
        refreshOutline();
        if (shownInspector() == InspectorKind::Assistant && m_assistant)
            m_assistant->panelShown();
    }
    if (changed.sidebar)
        UserDefaults::standard().setValue(
            QStringLiteral("window.sidebarVisible"), isSidebarShown());
    settlePanes();
    updatePaneButtons();
}

void WorkspaceWindowController::updatePaneButtons()
{
    for (const auto& tab : tabs()) {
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
        EditorViewController& pane = current().editorVC();
        if (pane.isSourceMode())
            pane.source().scroll(item.location);
        else
            pane.editor().scroll(item.location);
    };
    m_sidebar->onOpenFile = [this](const QString& path) { openFromSidebar(path); };
    m_sidebar->onRenamed = [this](const QString& from, const QString& to) { fileMoved(from, to); };
    m_sidebar->onTrashed = [this](const QString& path) { fileTrashed(path); };
    m_sidebar->onFilesChanged = [this] { m_search->index().invalidate(); };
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
    m_sidebar->reveal(current().fileURL().value_or(QString()));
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
    const std::optional<QString> file = current().fileURL();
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
        m_search->rebuild(*m_workspaceRoot);
}

void WorkspaceWindowController::quickOpen()
{
    std::optional<QString> root = m_workspaceRoot;
    if (!root) {
        if (const std::optional<QString> file = current().fileURL())
            root = folderOf(*file);
    }
    if (!root) {
        chooseWorkspaceFolder();
        return;
    }
    m_search->show(*root, m_window.get());
}

} // namespace wendroft
