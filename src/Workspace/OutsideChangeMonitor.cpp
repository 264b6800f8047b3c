/*
 * Keeps open documents in step with changes made on disk. Folder watchers report, a short timer
 * gathers the reports into one check, the check examines the files on the saver's file queue, and
 * the outcome is handled on the main thread. Text without unsaved edits is reloaded, while a
 * conflict sets flags on the tab and shows a banner whose buttons settle it. Results and button
 * clicks can arrive late, so they first confirm that the tab is still in the window and, where
 * they act on a certain file object, that the tab still has it.
 */
#include "Workspace/OutsideChangeMonitor.h"

#include "Document/FileSystem.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WindowHost.h"

#include <QFileDialog>
#include <QFileInfo>

namespace wendroft {
namespace {

using Kind = MarkdownFile::ExternalChange::Kind;

} // namespace

OutsideChangeMonitor::OutsideChangeMonitor(WindowHost& host, TabSaver& saver)
    : m_host(host)
    , m_saver(saver)
{
    m_check.setSingleShot(true);
    connect(&m_check, &QTimer::timeout, this, [this] { check(std::nullopt); });
}

// One watcher per folder that holds an open file, on that folder alone: inotify watches are
// scarce, and the files are its direct children. A file reached through a symbolic link is
// watched where the link is and where its target is.
void OutsideChangeMonitor::refreshWatchers()
{
    std::map<QString, QSet<QString>> wanted;
    for (const auto& tab : m_host.tabs()) {
        if (!tab->file)
            continue;
        const QString url = tab->file->url();
        // For /n/a.md linking to /d/b.md this adds a.md under /n and b.md under /d. For a file
        // without links both passes give the same entry, which the set keeps once.
        for (const QString& path : { url, FileSystem::resolveSymlinks(url) }) {
            // Resolving the folder lets two spellings of the same folder share one watcher.
            const QString folder = FileSystem::resolveSymlinks(QFileInfo(path).absolutePath());
            wanted[folder].insert(folder + u'/' + FileSystem::fileName(path));
        }
    }
    // Watchers of folders no longer needed go first; those still wanted are kept below and get the
    // new set of files.
    std::erase_if(
        m_watchers, [&wanted](const auto& entry) { return !wanted.contains(entry.first); });
    for (const auto& [folder, files] : wanted) {
        if (const auto found = m_watchers.find(folder); found != m_watchers.end()) {
            found->second->setObservedFiles(files);
            continue;
        }
        m_watchers[folder] = std::make_unique<FileWatcher>(
            FileWatcher::Options { folder, FileContents::Monitored, files, {} },
            [self = QPointer(this)](const ChangedFolders&) {
                if (self)
                    self->watcherReported();
            });
    }
}

QStringList OutsideChangeMonitor::watchedFolders() const
{
    QStringList folders;
    for (const auto& entry : m_watchers)
        folders.append(entry.first);
    return folders;
}

// Reports within the delay make one check of all tabs.
void OutsideChangeMonitor::watcherReported()
{
    // A running timer is left alone: restarting it at each report would let a steady stream put
    // the check off without end.
    if (!m_check.isActive())
        m_check.start(m_host.delay(kCheckDelayMs));
}

void OutsideChangeMonitor::check(std::optional<std::vector<std::shared_ptr<DocumentTab>>> tabs)
{
    if (m_checkRun.deferWhileRunning()) // the repeat covers every tab
        return;
    // Weak tabs let a tab close during the check; the shared file keeps the object alive on the
    // queue and shows later whether the tab still has it.
    std::vector<std::pair<std::weak_ptr<DocumentTab>, std::shared_ptr<MarkdownFile>>> checked;
    for (const auto& tab : tabs ? *tabs : m_host.tabs()) {
        // A tab being written is skipped: its own write must not come back as a change.
        if (tab->file && !tab->pendingSave)
            checked.emplace_back(tab, tab->file);
    }
    // This must come before the run is started, as nothing would finish it.
    if (checked.empty())
        return;
    m_checkRun.start();
    ++m_checksStarted;
    TabSaver::fileQueue().async([self = QPointer(this), checked] {
        std::vector<MarkdownFile::ExternalChange> changes;
        for (const auto& entry : checked)
            changes.push_back(entry.second->checkExternalChange());
        runOnMain([self, checked, changes = std::move(changes)] {
            if (!self)
                return;
            const bool again = self->m_checkRun.finish();
            for (size_t i = 0; i < checked.size(); ++i) {
                const std::shared_ptr<DocumentTab> tab = checked[i].first.lock();
                // Since the check started, the tab may have closed, been given another file object
                // or begun a save; the result is then out of date and dropped.
                if (tab && self->m_host.shared(*tab) && tab->file == checked[i].second
                    && !tab->pendingSave)
                    self->handleChange(changes[i], *tab, checked[i].second);
            }
            if (again)
                self->check(std::nullopt);
        });
    });
}

// Turns one check result into a state of the tab. Readable new contents are reloaded or become a
// conflict, an unchanged file lifts an earlier conflict, and a file that is deleted, unavailable
// or not decodable is marked as gone.
void OutsideChangeMonitor::handleChange(const MarkdownFile::ExternalChange& change,
    DocumentTab& tab, const std::shared_ptr<MarkdownFile>& file)
{
    const bool undecodable
        = change.kind == Kind::Modified && !(change.version && change.version->decoded);
    if (change.kind == Kind::Modified && !undecodable) {
        if (!tab.isDirty()) {
            reloadFromDisk(*change.version, tab, file);
            return;
        }
        tab.hasExternalConflict = true;
        // Readable contents were found, so a file marked as gone earlier is back.
        tab.fileIsGone = false;
        showConflictBanner(tab, change, file);
        return;
    }
    if (change.kind == Kind::None) {
        if (!tab.hasExternalConflict)
            return;
        // The file no longer differs from the known version, for example after another program
        // restored it, so autosaving of unsaved text resumes.
        tab.hasExternalConflict = false;
        tab.fileIsGone = false;
        tab.editorVC().hideBanner();
        if (tab.isDirty())
            m_saver.scheduleAutosave(tab, TabSaver::kAutosaveDelayMs, false);
        return;
    }
    // A file this window put in the Trash keeps saying so when the watcher finds it gone.
    if (change.kind == Kind::Deleted && tab.fileIsGone && tab.hasExternalConflict)
        return;
    tab.hasExternalConflict = true;
    tab.fileIsGone = true;
    // A modification that cannot be decoded is shown as unavailable: the banner for modified files
    // offers a reload, which needs decoded text.
    showConflictBanner(
        tab, undecodable ? MarkdownFile::ExternalChange::unavailable() : change, file);
}

void OutsideChangeMonitor::showTrashedBanner(DocumentTab& tab)
{
    // A check that read the file before it went is answered for the file object it was given.
    tab.file = std::make_shared<MarkdownFile>(tab.file->url(), tab.file->version(), std::nullopt);
    tab.file->releaseText();
    tab.hasExternalConflict = true;
    tab.fileIsGone = true;
    tab.editorVC().showBanner(L(QStringLiteral("banner.trashed")),
        { { L(QStringLiteral("banner.saveAs")),
            [self = QPointer(this), weak = std::weak_ptr(m_host.shared(tab))] {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (self && tab && self->m_host.shared(*tab))
                    self->m_saver.offerSaveAs(*tab);
            } } });
}

void OutsideChangeMonitor::showConflictBanner(DocumentTab& tab,
    const MarkdownFile::ExternalChange& change, const std::shared_ptr<MarkdownFile>& file)
{
    const QPointer self(this);
    const std::weak_ptr<DocumentTab> weak = m_host.shared(tab);
    const auto saveAs = NoticeBanner::Action { L(QStringLiteral("banner.saveAs")), [self, weak] {
                                                  const std::shared_ptr<DocumentTab> tab
                                                      = weak.lock();
                                                  if (self && tab && self->m_host.shared(*tab))
                                                      self->m_saver.offerSaveAs(*tab);
                                              } };
    switch (change.kind) {
    case Kind::Modified: {
        // The handlers outlive the change passed in, so they share a copy of its version.
        const auto version = std::make_shared<const MarkdownFile::Version>(*change.version);
        const auto reload = [self, weak, file, version] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (self && tab && self->m_host.shared(*tab) && tab->file == file)
                self->reloadFromDisk(*version, *tab, file);
        };
        // Their version goes to the backup when ours is written over it.
        const auto keepMine = [self, weak, file, version] {
            const std::shared_ptr<DocumentTab> tab = weak.lock();
            if (!self || !tab || !self->m_host.shared(*tab) || tab->file != file)
                return;
            // Their version becomes the known one and the conflict is lifted before the save
            // starts, so the save does not work from the old state.
            file->adopt(*version);
            tab->hasExternalConflict = false;
            tab->editorVC().hideBanner();
            self->m_saver.save(*tab, [](bool) {});
        };
        tab.editorVC().showBanner(L(QStringLiteral("banner.externalChange")),
            { { L(QStringLiteral("banner.reload")), reload },
                { L(QStringLiteral("banner.keepMine")), keepMine } });
        return;
    }
    case Kind::Deleted: {
        const QString folder = FileSystem::folderOf(file->url());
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

void OutsideChangeMonitor::reloadFromDisk(const MarkdownFile::Version& version, DocumentTab& tab,
    const std::shared_ptr<MarkdownFile>& file)
{
    if (!version.decoded)
        return;
    // A pending write or a draft still carries the text about to be replaced, so both are dropped
    // before the new text goes in.
    tab.cancelPendingSave();
    tab.clearDraft();
    tab.hasExternalConflict = false;
    tab.fileIsGone = false;
    file->adopt(version);
    EditorViewController& pane = tab.editorVC();
    pane.hideBanner();
    pane.reload(version.decoded->text, QUrl::fromLocalFile(file->url()));
    // Read after the reload, so that the revision counted as saved is that of the new text.
    tab.savedRevision = pane.revision();
    m_host.tabWasReloaded(tab);
}

void OutsideChangeMonitor::stop()
{
    // A check already due does not start once the timer is stopped.
    m_check.stop();
    m_watchers.clear();
}

} // namespace wendroft
