// Changes that other programs make to open files: watching their folders, checking, resolving.

#include "Document/FileSystem.h"
#include "Platform/FileEvents/FileWatcher.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QFileDialog>
#include <QFileInfo>

namespace wendroft {
namespace {

using Kind = MarkdownFile::ExternalChange::Kind;

} // namespace

// One watcher per folder that holds an open file, on that folder alone: inotify watches are
// scarce, and the files are its direct children. A file reached through a symbolic link is
// watched where the link is and where its target is.
void WorkspaceWindowController::refreshExternalWatchers()
{
    // Collects the folders needed now and the files of interest in each, then brings the watchers
    // in line: unneeded ones go, kept ones get a new file set, missing ones are created.
    std::map<QString, QSet<QString>> wanted;
    for (const auto& tab : m_tabs) {
        if (!tab->file)
            continue;
        const QString url = tab->file->url();
        for (const QString& path : { url, FileSystem::resolveSymlinks(url) }) {
            // The folder is resolved but the file name is kept, so a link is watched under its own
            // name. With a link "/a/x.md" to "/b/y.md" the entries are "/a/x.md" under "/a" and
            // "/b/y.md" under "/b". An ordinary file yields the same entry twice, which the set
            // merges.
            const QString folder = FileSystem::resolveSymlinks(QFileInfo(path).absolutePath());
            wanted[folder].insert(folder + u'/' + FileSystem::fileName(path));
        }
    }
    std::erase_if(
        m_externalWatchers, [&wanted](const auto& entry) { return !wanted.contains(entry.first); });
    for (const auto& [folder, files] : wanted) {
        if (const auto found = m_externalWatchers.find(folder); found != m_externalWatchers.end()) {
            // The running watcher is kept, so a tab opened or closed in the same folder does not
            // interrupt the watching.
            found->second->setObservedFiles(files);
            continue;
        }
        m_externalWatchers[folder] = std::make_unique<FileWatcher>(
            FileWatcher::Options { folder, FileContents::Monitored, files, {} },
            [self = QPointer(this)](const ChangedFolders&) {
                if (self)
                    self->externalWatcherReported();
            });
    }
}

QStringList WorkspaceWindowController::watchedFolders() const
{
    QStringList folders;
    for (const auto& entry : m_externalWatchers)
        folders.append(entry.first);
    return folders;
}

// Reports within the delay make one check of all tabs.
void WorkspaceWindowController::externalWatcherReported()
{
    // A running timer is not restarted, so a steady stream of reports cannot keep putting the
    // check off.
    if (!m_externalCheck.isActive())
        m_externalCheck.start(delay(kExternalCheckDelayMs));
}

// Checks the given tabs, or all of them for nullopt. The files are read on the file queue and the
// results are handled on the main thread. One check runs at a time; a request that arrives
// meanwhile is remembered and repeated afterwards.
void WorkspaceWindowController::checkExternalChanges(
    std::optional<std::vector<std::shared_ptr<DocumentTab>>> tabs)
{
    if (m_externalCheckInProgress) {
        m_externalCheckAgain = true; // the repeat covers every tab
        return;
    }
    std::vector<std::pair<std::weak_ptr<DocumentTab>, std::shared_ptr<MarkdownFile>>> checked;
    for (const auto& tab : tabs ? *tabs : m_tabs) {
        // A tab being written is skipped: its own write must not come back as a change.
        if (tab->file && !tab->pendingSave)
            checked.emplace_back(tab, tab->file);
    }
    // Leaves before the in-progress flag is set, because only the callback of a started check
    // clears it.
    if (checked.empty())
        return;
    m_externalCheckInProgress = true;
    ++m_externalChecksStarted;
    // The file objects are held strongly, since the queue reads through them, but the tabs weakly,
    // so that a tab closed meanwhile is not kept alive.
    fileQueue().async([self = QPointer(this), checked] {
        std::vector<MarkdownFile::ExternalChange> changes;
        for (const auto& entry : checked)
            changes.push_back(entry.second->checkExternalChange());
        runOnMain([self, checked, changes = std::move(changes)] {
            if (!self)
                return;
            self->m_externalCheckInProgress = false;
            for (size_t i = 0; i < checked.size(); ++i) {
                // The answer may be out of date by now. It is dropped if the tab was closed, if
                // its file object was replaced, as showTrashedBanner does, or if a write has begun
                // since. Entry i of changes belongs to entry i of checked.
                const std::shared_ptr<DocumentTab> tab = checked[i].first.lock();
                if (tab && self->shared(*tab) && tab->file == checked[i].second
                    && !tab->pendingSave)
                    self->handleExternalChange(changes[i], *tab, checked[i].second);
            }
            // The in-progress flag is already false here, otherwise the repeat would only queue
            // itself again. The exchange clears the request before the new check starts, so
            // requests during that one are noted afresh.
            if (std::exchange(self->m_externalCheckAgain, false))
                self->checkExternalChanges(std::nullopt);
        });
    });
}

// Decides between reloading, asking and clearing an old conflict. Changed text on disk replaces an
// unedited document silently, while unsaved edits bring up a banner and leave the choice to the
// user.
void WorkspaceWindowController::handleExternalChange(const MarkdownFile::ExternalChange& change,
    DocumentTab& tab, const std::shared_ptr<MarkdownFile>& file)
{
    // A modified file whose bytes could not be decoded has no text to reload, so it is handled
    // below as unavailable.
    const bool undecodable
        = change.kind == Kind::Modified && !(change.version && change.version->decoded);
    if (change.kind == Kind::Modified && !undecodable) {
        if (!tab.isDirty()) {
            reloadFromDisk(*change.version, tab, file);
            return;
        }
        tab.hasExternalConflict = true;
        tab.fileIsGone = false;
        showConflictBanner(tab, change, file);
        return;
    }
    if (change.kind == Kind::None) {
        // Without an earlier conflict there is nothing to undo. Otherwise the disk matches the
        // known version again, so the banner goes and unsaved edits return to autosaving.
        if (!tab.hasExternalConflict)
            return;
        tab.hasExternalConflict = false;
        tab.fileIsGone = false;
        tab.editorVC().hideBanner();
        if (tab.isDirty())
            scheduleAutosave(tab, kAutosaveDelayMs, false);
        return;
    }
    // A file this window put in the Trash keeps saying so when the watcher finds it gone.
    if (change.kind == Kind::Deleted && tab.fileIsGone && tab.hasExternalConflict)
        return;
    // Reached for deleted, unavailable and undecodable files. fileIsGone is therefore also set for
    // a file that still exists but cannot be read.
    tab.hasExternalConflict = true;
    tab.fileIsGone = true;
    showConflictBanner(
        tab, undecodable ? MarkdownFile::ExternalChange::unavailable() : change, file);
}

// The user trashed the file of changed text here: the text stays until saved elsewhere.
void WorkspaceWindowController::showTrashedBanner(DocumentTab& tab)
{
    // A check that read the file before it went is answered for the file object it was given.
    tab.file = std::make_shared<MarkdownFile>(tab.file->url(), tab.file->version(), std::nullopt);
    // Both flags together make handleExternalChange return early on a later Deleted report, which
    // would otherwise replace this banner with the one for deleted files.
    tab.hasExternalConflict = true;
    tab.fileIsGone = true;
    tab.editorVC().showBanner(L(QStringLiteral("banner.trashed")),
        { { L(QStringLiteral("banner.saveAs")),
            [self = QPointer(this), weak = std::weak_ptr(shared(tab))] {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (self && tab && self->shared(*tab))
                    self->offerSaveAs(*tab);
            } } });
}

// The buttons may be pressed long after this returns, so each action holds the window and the tab
// weakly and checks that the tab still belongs to the window before it acts.
void WorkspaceWindowController::showConflictBanner(DocumentTab& tab,
    const MarkdownFile::ExternalChange& change, const std::shared_ptr<MarkdownFile>& file)
{
    const QPointer self(this);
    const std::weak_ptr<DocumentTab> weak = shared(tab);
    const auto saveAs = NoticeBanner::Action { L(QStringLiteral("banner.saveAs")), [self, weak] {
                                                  const std::shared_ptr<DocumentTab> tab
                                                      = weak.lock();
                                                  if (self && tab && self->shared(*tab))
                                                      self->offerSaveAs(*tab);
                                              } };
    switch (change.kind) {
    case Kind::Modified: {
        // Copied because change is only a reference to the check's result, while the buttons need
        // the version later.
        const auto version = std::make_shared<const MarkdownFile::Version>(*change.version);
        const auto reload = [self, weak, file, version] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            // If the tab has been given another file object since, this banner's version no longer
            // belongs to it and the button does nothing.
            if (self && tab && self->shared(*tab) && tab->file == file)
                self->reloadFromDisk(*version, *tab, file);
        };
        // Their version goes to the backup when ours is written over it.
        const auto keepMine = [self, weak, file, version] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (!self || !tab || !self->shared(*tab) || tab->file != file)
                return;
            // Their version is adopted and the conflict flag cleared before save runs, so the
            // write starts from the content now on disk and not from the one last loaded.
            file->adopt(*version);
            tab->hasExternalConflict = false;
            tab->editorVC().hideBanner();
            self->save(*tab, [](bool) {});
        };
        tab.editorVC().showBanner(L(QStringLiteral("banner.externalChange")),
            { { L(QStringLiteral("banner.reload")), reload },
                { L(QStringLiteral("banner.keepMine")), keepMine } });
        return;
    }
    case Kind::Deleted: {
        const QString folder = FileSystem::folderOf(file->url());
        // When the folder itself is missing, the message names both file and folder, as the loss
        // is larger than one file.
        tab.editorVC().showBanner(FileSystem::itemExists(folder)
                ? L(QStringLiteral("banner.deleted"))
                : L(QStringLiteral("banner.folderDeleted"), false,
                    { FileSystem::fileName(file->url()), folder }),
            { saveAs });
        return;
    }
    case Kind::Unavailable:
        tab.editorVC().showBanner(
            L(QStringLiteral("error.unreadable"), false, FileSystem::fileName(file->url())),
            { saveAs });
        return;
    case Kind::None:
        return;
    }
}

void WorkspaceWindowController::offerSaveAs(DocumentTab& tab)
{
    // One sheet at a time: a request made while another sheet is up is ignored.
    if (m_sheet)
        return;
    QFileDialog* panel = makeSavePanel(tab);
    presentSheet(panel);
    // The tab can close while the panel is open, so it is looked up again when the panel finishes.
    // A cancelled panel or an empty selection writes nothing.
    connect(panel, &QFileDialog::finished, this,
        [this, panel, weak = std::weak_ptr(shared(tab))](int result) {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            const QStringList files = panel->selectedFiles();
            if (tab && shared(*tab) && result == QDialog::Accepted && !files.isEmpty())
                writeDocument(*tab, files.front(), nullptr);
        });
}

// Replaces the tab's text with the given version and discards unsaved edits, so callers decide
// beforehand whether that is acceptable: handleExternalChange does it only for unedited tabs, and
// the banner only when the user presses reload.
void WorkspaceWindowController::reloadFromDisk(const MarkdownFile::Version& version,
    DocumentTab& tab, const std::shared_ptr<MarkdownFile>& file)
{
    if (!version.decoded)
        return;
    // The pending save and the draft hold the text being replaced; a save left running could write
    // it back over the version just read.
    tab.cancelPendingSave();
    tab.clearDraft();
    tab.hasExternalConflict = false;
    tab.fileIsGone = false;
    file->adopt(version);
    EditorViewController& pane = tab.editorVC();
    pane.hideBanner();
    pane.reload(version.decoded->text, QUrl::fromLocalFile(file->url()));
    // Read after the reload, so the new text counts as saved and the next outside change can
    // reload it without asking.
    tab.savedRevision = pane.revision();
    // The title and the outline show the current tab; a background tab only needs its entry in the
    // strip redrawn.
    if (&tab == m_current.get()) {
        updateTitle();
        refreshOutline();
    } else {
        refreshTabStrip();
    }
}

void WorkspaceWindowController::windowDidBecomeKey()
{
    // Coming back from another program is a likely moment for changed files, so every tab is
    // checked without waiting for a watcher's report.
    checkExternalChanges(std::nullopt);
    for (const auto& tab : m_tabs)
        scheduleDraft(*tab);
}

void WorkspaceWindowController::windowDidResignKey()
{
    if (!autosaveIsOn())
        return;
    // Loops over a copy, because a save that changes m_tabs would invalidate the iterators; the
    // copy also keeps each tab alive until its turn.
    for (const auto& tab : std::vector(m_tabs))
        save(*tab, nullptr);
}

} // namespace wendroft
