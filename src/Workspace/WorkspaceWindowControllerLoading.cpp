// Opening files into tabs, loading them, untitled documents, and files moved away.

#include "Document/DraftStore.h"
#include "Navigation/SidebarViewController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/ReadingNotice.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabLoader.h"
#include "Workspace/WorkspaceFolder.h"
#include "Workspace/WorkspaceSearch.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

namespace wendroft {
namespace {

// Makes the path absolute and tidies it as text, so "/a/b/../c.md" becomes "/a/c.md". Symbolic
// links are not resolved, and the file need not exist.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

// Compares by location through sameLocation, not by string, and returns the first match. A tab
// without a file URL cannot match. The pointer is borrowed: the tab list owns the tab.
DocumentTab* WorkspaceWindowController::tabShowing(const QString& path) const
{
    for (const auto& tab : tabs()) {
        const std::optional<QString> shown = tab->fileURL();
        if (shown && MarkdownFile::sameLocation(*shown, path))
            return tab.get();
    }
    return nullptr;
}

void WorkspaceWindowController::openFile(const QString& path)
{
    openFile(path, true, false);
}

// Looks for the file in this window, then in the others, and only then takes a tab for it. With
// load false the path is merely noted in the tab and nothing is brought forward. Except where
// another window takes over, the result says whether a tab here still has a file afterwards.
bool WorkspaceWindowController::openFile(const QString& path, bool load, bool synchronously)
{
    const QString target = standardized(path);
    if (DocumentTab* shown = tabShowing(target)) {
        // Held weakly because a failed load ends in failOpen, which can remove the tab while
        // select is still running.
        const std::weak_ptr<DocumentTab> weak = shared(*shown);
        if (load)
            select(*shown, synchronously);
        const std::shared_ptr<DocumentTab> tab = weak.lock();
        // The URL is tested too: when the only tab fails to load, failOpen keeps it as an untitled
        // document, so it is still listed but the open did not succeed.
        return tab && shared(*tab) && tab->fileURL();
    }
    // One editor per file: two would autosave over each other. Only a plain open hands the file
    // to the window showing it; a restore or an assistant's synchronous request gets nothing.
    for (WorkspaceWindowController* other : liveWindows()) {
        if (other == this || !other->tabShowing(target))
            continue;
        // The other window already shows the target, so its call ends in the branch for shown tabs
        // and is not handed on again.
        return load && !synchronously && other->openFile(target, true, false);
    }
    // A blank untitled tab is used up instead of being left behind. Otherwise a file to load goes
    // right after the current tab and a deferred one goes last, which keeps restored files in
    // order: with three tabs and the first current, the positions are 1 and 3.
    DocumentTab& tab = current().isPristineUntitled()
        ? current()
        : makeTab(load ? std::nullopt : std::optional(int(m_tabList.size())));
    tab.deferredURL = target;
    const std::weak_ptr<DocumentTab> weak = shared(tab);
    if (load)
        select(tab, synchronously);
    else
        updateTitle();
    const std::shared_ptr<DocumentTab> kept = weak.lock();
    return kept && shared(*kept) && kept->fileURL();
}

// Runs once tab.file is set, since it is dereferenced here. The steps before the isCurrent test
// apply to background tabs too; title, sidebar, outline and focus belong to the current tab alone.
void WorkspaceWindowController::finishLoad(DocumentTab& tab)
{
    tab.editorVC().setOpening(false);
    m_readingNotice->show(tab);
    emit fileUsed(tab.file->url());
    m_outsideChanges->refreshWatchers();
    // Follows refreshWatchers so that a change made between reading the file and watching it is
    // still noticed.
    m_outsideChanges->check(std::vector { shared(tab) });
    if (!m_tabList.isCurrent(tab)) {
        refreshTabStrip();
        return;
    }
    updateTitle();
    m_sidebar->reveal(tab.file->url());
    refreshOutline();
    // An editor that sits in no window, or in a different one, must not take the focus.
    if (tab.editorVC().window() == m_window.get())
        tab.editorVC().activeTextView()->setFocus();
}

void WorkspaceWindowController::failOpen(DocumentTab& tab, const QString& message)
{
    tab.cancelLoad();
    tab.deferredURL.reset();
    if (tab.residentEditor)
        tab.residentEditor->setOpening(false);
    // The last tab is turned into an untitled document rather than removed, so the window keeps
    // one. After remove the tab may be destroyed, so nothing below touches it.
    if (m_tabList.size() < 2)
        loadUntitled(tab, std::nullopt);
    else
        m_closing->remove(tab);
    updateTitle();
    showError(message);
}

// Adds and wires a tab without selecting it. Without an index it goes to the right of the current
// one. The reference holds only as long as the tab list keeps the tab.
DocumentTab& WorkspaceWindowController::makeTab(std::optional<int> index)
{
    const int position = index.value_or(std::max(0, currentIndex()) + 1);
    const auto made = std::make_shared<DocumentTab>();
    m_tabList.insert(position, made);
    wire(*made);
    return *made;
}

// Turns a tab into an untitled document holding the given text, or an empty one for nullopt.
// Loads, saves and the autosave timer are stopped first, so that no work begun for the old file
// reaches the new text.
void WorkspaceWindowController::loadUntitled(
    DocumentTab& tab, const std::optional<QString>& markdown)
{
    tab.hasExternalConflict = false;
    tab.fileIsGone = false;
    tab.cancelLoad();
    tab.autosaveTimer.stop();
    tab.cancelPendingSave();
    tab.deferredURL.reset();
    tab.file.reset();
    tab.recoveredFrom.reset();
    m_outsideChanges->refreshWatchers();
    EditorViewController& pane = tab.editorVC();
    pane.hideBanner();
    // The trailing slash makes relative links resolve inside the folder: from "/notes/" the link
    // "a.png" is "/notes/a.png", while from "/notes" it would be "/a.png".
    std::optional<QUrl> base;
    if (const std::optional<QString>& root = m_folder->root())
        base = QUrl::fromLocalFile(*root + QLatin1Char('/'));
    if (markdown)
        pane.load(*markdown, base, std::nullopt, false);
    else
        pane.loadEmpty(base);
    // Taken after the load, so the fresh text counts as saved.
    tab.savedRevision = pane.revision();
}

void WorkspaceWindowController::restoreFiles(
    const QStringList& paths, const std::optional<QString>& active)
{
    if (paths.isEmpty())
        return;
    // Without an active path the last one is chosen. It is standardized because openFile stores
    // paths in that form and the loop below compares strings exactly.
    const QString chosen = standardized(active.value_or(paths.back()));
    for (const QString& path : paths)
        openFile(path, false, false);
    for (const auto& tab : tabs()) {
        if (tab->fileURL() == chosen) {
            select(*tab, false);
            return;
        }
    }
    // Reached when no tab here has the chosen path, for example because another window shows that
    // file and openFile declined it.
    select(current(), false);
}

void WorkspaceWindowController::openRecovered(const DraftStore::Draft& draft)
{
    DocumentTab& tab = current().isPristineUntitled() ? current() : makeTab(std::nullopt);
    loadUntitled(tab, draft.text);
    select(tab, false);
    tab.draftID = draft.id;
    // Must come after loadUntitled, which clears recoveredFrom.
    tab.recoveredFrom = draft.file;
    EditorViewController& pane = tab.editorVC();
    if (draft.file)
        pane.editor().setBaseURL(QUrl::fromLocalFile(*draft.file));
    // Dirty at once, but no new draft until the text changes.
    tab.savedRevision = pane.revision() - 1;
    // With the pane at revision 7, savedRevision is 6 and recoveryRevision is 7.
    tab.recoveryRevision = pane.revision();
    pane.showBanner(L(QStringLiteral("banner.recovered")), {});
    updateTitle();
}

void WorkspaceWindowController::openWorkspace(const QString& folder, bool keepCurrentFile)
{
    const QString root = standardized(folder);
    if (!keepCurrentFile && !current().fileURL())
        current().editor().setBaseURL(QUrl::fromLocalFile(root + QLatin1Char('/')));
    m_folder->open(root);
    updateTitle();
    // A preference that was never stored counts as true; a stored false leaves the sidebar as it
    // is.
    if (UserDefaults::standard().boolean(QStringLiteral("window.sidebarVisible")).value_or(true))
        m_panes->setSidebarVisible(true, PaneLayout::Motion::Immediate);
}

// The tabs showing path or a file below it, with the path each would have below `to`.
std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> WorkspaceWindowController::tabsBelow(
    const QString& path, const QString& to) const
{
    // The slash keeps siblings out: "/a/b" must not match "/a/bc.md".
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> found;
    for (const auto& tab : tabs()) {
        const std::optional<QString> shown = tab->fileURL();
        if (!shown || (*shown != path && !shown->startsWith(prefix)))
            continue;
        // Moving "/a/b" to "/a/x" turns "/a/b/c.md" into "/a/x/c.md"; the path itself becomes just
        // "/a/x". The shared pointers let callers remove tabs while they loop over the result.
        found.emplace_back(tab, to + shown->mid(path.size()));
    }
    return found;
}

void WorkspaceWindowController::fileMoved(const QString& from, const QString& to)
{
    m_folder->search().index().invalidate();
    std::optional<QString> currentMoved;
    for (const auto& [tab, moved] : tabsBelow(from, to)) {
        // A write still aimed at the old place would find nothing there and call the file gone.
        tab->cancelPendingSave();
        if (tab == m_tabList.currentTab())
            currentMoved = moved;
        if (tab->file) {
            // The known version is carried over, so later checks still compare against the content
            // last seen, now at the new path.
            tab->file = std::make_shared<MarkdownFile>(moved, tab->file->version(), std::nullopt);
            tab->editor().setBaseURL(QUrl::fromLocalFile(moved));
            m_saver->scheduleAutosave(*tab, TabSaver::kAutosaveDelayMs, false);
        } else {
            tab->cancelLoad();
            // A tab whose file is not loaded yet only gets the new path; a load running for the
            // old one is dropped and is started again just for the current tab.
            tab->deferredURL = moved;
            if (tab == m_tabList.currentTab())
                m_loader->load(*tab, false);
        }
        emit fileUsed(moved);
    }
    m_outsideChanges->refreshWatchers();
    updateTitle();
    if (currentMoved)
        m_sidebar->reveal(*currentMoved);
}

void WorkspaceWindowController::fileTrashed(const QString& path)
{
    m_folder->search().index().invalidate();
    // Only the tabs matter here, so the path is mapped to itself. The tab count is read anew for
    // each: of two clean tabs in a trashed folder, the first is removed and the second becomes
    // untitled.
    for (const auto& [tab, unused] : tabsBelow(path, path)) {
        tab->autosaveTimer.stop();
        if (tab->residentEditor && tab->isDirty() && tab->file) {
            // The text is all that is left of the document: it stays, and a draft keeps it.
            tab->cancelPendingSave();
            m_outsideChanges->showTrashedBanner(*tab);
            m_saver->scheduleDraft(*tab);
        } else if (m_tabList.size() < 2) {
            loadUntitled(*tab, std::nullopt);
            select(*tab, false);
        } else {
            m_closing->remove(*tab);
        }
    }
    updateTitle();
}

} // namespace wendroft
