#pragma once

#include "Document/MarkdownFile.h"
#include "Platform/FileEvents/FileWatcher.h"
#include "Support/CoalescedRun.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class DocumentTab;
class TabSaver;
class WindowHost;

// Changes that other programs make to a window's open files: watching their folders, checking the
// files against the disk, and resolving what was found in each tab's banner. Main thread only.
class OutsideChangeMonitor : public QObject
{
public:
    static constexpr int kCheckDelayMs = 100; // after a watcher's report

    OutsideChangeMonitor(WindowHost& host, TabSaver& saver);
    OutsideChangeMonitor(const OutsideChangeMonitor&) = delete;
    OutsideChangeMonitor& operator=(const OutsideChangeMonitor&) = delete;

    // Watches the folders of the tabs' files from now on.
    void refreshWatchers();
    // The folders watched for the open files.
    QStringList watchedFolders() const;
    // Checks the given tabs' files against the disk, all tabs without a list.
    void check(std::optional<std::vector<std::shared_ptr<DocumentTab>>> tabs);
    void handleChange(const MarkdownFile::ExternalChange& change, DocumentTab& tab,
        const std::shared_ptr<MarkdownFile>& file);
    void reloadFromDisk(const MarkdownFile::Version& version, DocumentTab& tab,
        const std::shared_ptr<MarkdownFile>& file);
    // The user trashed the file of changed text here: the text stays until saved elsewhere.
    void showTrashedBanner(DocumentTab& tab);
    // How many checks have started; each reads every open file.
    int checksStarted() const { return m_checksStarted; }
    // True while a check is due or running.
    bool isChecking() const { return m_check.isActive() || m_checkRun.isRunning(); }
    // Watches and checks nothing more: the window goes.
    void stop();

private:
    void watcherReported();
    void showConflictBanner(DocumentTab& tab, const MarkdownFile::ExternalChange& change,
        const std::shared_ptr<MarkdownFile>& file);

    WindowHost& m_host;
    TabSaver& m_saver;
    std::map<QString, std::unique_ptr<FileWatcher>> m_watchers; // by folder
    QTimer m_check; // coalesces the watchers' reports
    CoalescedRun m_checkRun;
    int m_checksStarted = 0;
};

} // namespace wendroft
