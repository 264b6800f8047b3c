#pragma once

#include "Platform/FileEvents/FileEvent.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace wendroft {

// Watches one folder with inotify and reports on the main thread which folders changed, or that
// everything must be read again (lost events, the folder itself moved or deleted, out of watches).
// Without observed files it watches the whole tree below the folder, except hidden folders and
// the ignored names; with observed files (direct children of the folder) only the folder itself.
// Events are coalesced: the first after a quiet spell is reported at once, later ones at most
// every half second. Stopping is final; destroying the watcher stops it.
class FileWatcher
{
public:
    using Handler = std::function<void(const ChangedFolders&)>;

    // The shortest time between two reports of one watcher.
    static constexpr std::chrono::milliseconds kLatency { 500 };

    struct Options
    {
        QString path;
        FileContents contents = FileContents::Ignored;
        // Paths written as the watcher reports them: the folder's resolved path and a name.
        std::optional<QSet<QString>> observedFiles;
        QSet<QString> ignoredFolderNames;
    };

    // Starts watching in the background and returns at once; the handler runs on the main thread.
    // With FileContents::Monitored it first reports everything once the watch is live.
    FileWatcher(Options options, Handler handler);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Applies from the next batch of events on.
    void setObservedFiles(std::optional<QSet<QString>> files);
    // Safe from any thread and more than once; a report queued before it is not delivered.
    void stop();

private:
    class Registration;
    std::shared_ptr<Registration> m_registration;
};

} // namespace wendroft
