/*
 * Finds the tabs whose path is the changed file or lies below the changed folder, then brings them
 * into line with the disk. After a move, a loaded tab gets a new file object at the new path,
 * while a tab not yet loaded has its remembered path changed. After a trashing, unsaved text stays
 * with a banner and a draft; other tabs are removed or, if just one is left, given an untitled
 * document.
 */
#include "Workspace/MovedFiles.h"

#include "Document/FileSystem.h"
#include "Navigation/SidebarViewController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabList.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabOpener.h"
#include "Workspace/TabSaver.h"
#include "Workspace/TabSwitcher.h"
#include "Workspace/WindowHost.h"
#include "Workspace/WorkspaceFolder.h"
#include "Workspace/WorkspaceSearch.h"

namespace wendroft {

MovedFiles::MovedFiles(WindowHost& host, Helpers helpers)
    : m_host(host)
    , m_helpers(helpers)
{ }

// The tabs showing path or a file below it, with the path each would have below `to`.
std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> MovedFiles::tabsBelow(
    const QString& path, const QString& to) const
{
    // With the slash, /n/doc matches /n/doc/a.md but not its neighbour /n/doc2.
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> found;
    for (const auto& tab : m_host.tabs()) {
        const std::optional<QString> shown = tab->fileURL();
        if (!shown || (*shown != path && !shown->startsWith(prefix)))
            continue;
        // Moving /n/a to /n/b turns /n/a/x.md into /n/b/x.md, as mid(4) leaves /x.md; for the item
        // itself nothing is left over and the result is the new path alone.
        found.emplace_back(tab, to + shown->mid(path.size()));
    }
    return found;
}

void MovedFiles::moved(const QString& from, const QString& to)
{
    m_helpers.folder.search().index().invalidate();
    std::optional<QString> currentMoved;
    for (const auto& [tab, moved] : tabsBelow(from, to)) {
        // A write still aimed at the old place would find nothing there and call the file gone.
        tab->cancelPendingSave();
        if (tab == m_helpers.tabs.currentTab())
            currentMoved = moved;
        if (tab->file) {
            // A disk check still running holds the old file object, and its result is dropped once
            // the tab has another one.
            tab->file = std::make_shared<MarkdownFile>(moved, tab->file->version(), std::nullopt);
            tab->file->releaseText();
            tab->editor().setBaseURL(QUrl::fromLocalFile(moved));
            // Takes the place of the write cancelled above.
            m_helpers.saver.scheduleAutosave(*tab, TabSaver::kAutosaveDelayMs, false);
        } else {
            tab->cancelLoad();
            tab->deferredURL = moved;
            if (tab == m_helpers.tabs.currentTab())
                m_helpers.loader.load(*tab, Loading::InBackground);
        }
        if (onFileUsed)
            onFileUsed(moved);
    }
    // The watched folders are worked out from the tabs' file objects, so this follows the loop.
    m_helpers.outsideChanges.refreshWatchers();
    m_helpers.switcher.updateTitle();
    if (currentMoved)
        m_helpers.sidebar.reveal(*currentMoved);
}

void MovedFiles::trashed(const QString& path)
{
    m_helpers.folder.search().index().invalidate();
    // Passing the same path twice yields each tab's present path. The result is a separate list
    // that shares the tabs, so removing one from the window does not disturb the loop.
    for (const auto& [tab, shown] : tabsBelow(path, path)) {
        tab->autosaveTimer.stop();
        if (tab->residentEditor && tab->isDirty() && tab->file) {
            // The text is all that is left of the document: it stays, and a draft keeps it.
            tab->cancelPendingSave();
            m_helpers.outsideChanges.showTrashedBanner(*tab);
            m_helpers.saver.scheduleDraft(*tab);
        } else if (m_helpers.tabs.size() < 2) {
            // Read before the untitled document takes the tab over.
            const bool wasOpening = tab->loadRequest != nullptr;
            m_helpers.opener.loadUntitled(*tab, std::nullopt);
            m_host.select(*tab, Loading::InBackground);
            // The user saw it opening: the empty document says where the file went.
            if (wasOpening) {
                tab->editorVC().showBanner(
                    L(QStringLiteral("banner.trashedUnopened"), false, FileSystem::fileName(shown)),
                    {});
            }
        } else {
            m_helpers.closing.remove(*tab);
        }
    }
    m_helpers.switcher.updateTitle();
}

} // namespace wendroft
