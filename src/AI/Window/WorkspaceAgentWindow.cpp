/*
 * Presents a workspace window to the agent through numeric tab ids. m_entries ties each id to a
 * weak reference to its tab and to an editor made on first use; id() adds entries, and find()
 * turns an id back into a tab that is still open. Most calls taking an id go through find(), so a
 * closed tab yields null, an empty value or no action. The remaining calls are handed on to the
 * window or its helpers.
 */
#include "AI/Window/WorkspaceAgentWindow.h"

#include "AI/UI/ConfirmationSheet.h"
#include "AI/Window/WorkspaceTabEditor.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/MovedFiles.h"
#include "Workspace/TabLoader.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QMainWindow>

namespace wendroft {

WorkspaceAgentWindow::WorkspaceAgentWindow(WorkspaceWindowController& window)
    : m_window(window)
{ }

WorkspaceAgentWindow::~WorkspaceAgentWindow() = default;

void WorkspaceAgentWindow::prune() const
{
    // Dropping an entry also destroys its editor, so a pointer from editor() must not be kept
    // beyond the tab's life.
    std::erase_if(m_entries, [](const Entry& entry) { return entry.tab.expired(); });
}

AgentWindow::TabId WorkspaceAgentWindow::id(const DocumentTab& tab) const
{
    prune();
    for (const Entry& entry : m_entries) {
        // Comparing with the locked pointer, not a stored address, keeps a new tab at a reused
        // address from inheriting an old id.
        if (entry.tab.lock().get() == &tab)
            return entry.id;
    }
    // Ids are given out on first request, and only to tabs the window lists. Others get 0, which
    // is never a real id because m_nextId starts at 1 and only grows.
    for (const auto& shared : m_window.tabs()) {
        if (shared.get() == &tab) {
            m_entries.push_back(Entry { shared, m_nextId, nullptr });
            return m_nextId++;
        }
    }
    return 0;
}

DocumentTab* WorkspaceAgentWindow::find(TabId tab) const
{
    prune();
    for (const Entry& entry : m_entries) {
        if (entry.id != tab)
            continue;
        const std::shared_ptr<DocumentTab> shared = entry.tab.lock();
        // A tab the window closed may live on for a moment in a deferred deletion.
        const auto& open = m_window.tabs();
        return std::ranges::find(open, shared) != open.end() ? shared.get() : nullptr;
    }
    return nullptr;
}

std::optional<QString> WorkspaceAgentWindow::workspaceRoot() const
{
    return m_window.workspaceRoot();
}

QList<AgentWindow::TabId> WorkspaceAgentWindow::tabs() const
{
    QList<TabId> ids;
    for (const auto& tab : m_window.tabs())
        ids.append(id(*tab));
    return ids;
}

std::optional<AgentWindow::TabId> WorkspaceAgentWindow::currentTab() const
{
    return id(m_window.current());
}

QString WorkspaceAgentWindow::title(TabId tab) const
{
    // Titles and ids are paired by position, so tabTitles() has to follow the order of the
    // window's tabs. An unknown id gives index -1 and an empty title.
    const QStringList titles = m_window.tabTitles();
    const QList<TabId> ids = tabs();
    const qsizetype index = ids.indexOf(tab);
    return index >= 0 && index < titles.size() ? titles[index] : QString();
}

std::optional<QString> WorkspaceAgentWindow::fileLocation(TabId tab) const
{
    const DocumentTab* found = find(tab);
    return found ? found->fileURL() : std::nullopt;
}

std::shared_ptr<MarkdownFile> WorkspaceAgentWindow::file(TabId tab) const
{
    const DocumentTab* found = find(tab);
    return found ? found->file : nullptr;
}

bool WorkspaceAgentWindow::isDirty(TabId tab) const
{
    const DocumentTab* found = find(tab);
    return found && found->isDirty();
}

bool WorkspaceAgentWindow::load(TabId tab)
{
    DocumentTab* found = find(tab);
    return found && m_window.loader().load(*found, Loading::AtOnce);
}

void WorkspaceAgentWindow::select(TabId tab)
{
    if (DocumentTab* found = find(tab))
        m_window.select(*found, Loading::AtOnce);
}

bool WorkspaceAgentWindow::openFile(const QString& path)
{
    return m_window.openFile(path, Loading::AtOnce);
}

AgentTabEditor* WorkspaceAgentWindow::editor(TabId tab)
{
    DocumentTab* found = find(tab);
    if (!found)
        return nullptr;
    for (Entry& entry : m_entries) {
        if (entry.id != tab)
            continue;
        // The editor is made once and returned again on later calls. It gets the weak reference,
        // so it does not keep a closed tab alive.
        if (!entry.editor)
            entry.editor = std::make_unique<WorkspaceTabEditor>(entry.tab);
        return entry.editor.get();
    }
    return nullptr;
}

void WorkspaceAgentWindow::fileMoved(const QString& from, const QString& to)
{
    m_window.movedFiles().moved(from, to);
}

void WorkspaceAgentWindow::fileTrashed(const QString& path)
{
    m_window.movedFiles().trashed(path);
}

QObject* WorkspaceAgentWindow::focusOwner() const
{
    return m_window.window()->focusWidget();
}

void WorkspaceAgentWindow::giveFocus(QObject* owner)
{
    // A null owner, one that is not a widget, or one in another window is ignored, so focus is
    // never pulled across windows.
    if (auto* widget = qobject_cast<QWidget*>(owner);
        widget && widget->window() == m_window.window())
        widget->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> WorkspaceAgentWindow::ask(ApprovalRequest request, CancellationToken cancel)
{
    // The QPointer becomes null if the window is destroyed while the question is still open.
    return ConfirmationSheet::ask(
        QPointer<QWidget>(m_window.window()), std::move(request), std::move(cancel));
}

} // namespace wendroft
