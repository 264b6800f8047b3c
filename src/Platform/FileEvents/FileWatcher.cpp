/*
 * Turns inotify events for one folder, and for the folders below it unless certain files are
 * observed, into reports for a handler on the application's thread. FileWatcher is a thin handle
 * over a shared Registration, whose start() and teardown() run on the event queue in the order
 * they were asked for. There readEvents() drains the descriptor, handle() turns events into
 * pending entries and flushSoon() picks the moment for flush(), which filters the batch and hands
 * the result to deliver(). The lock covers the observed files and the stopped flag, which other
 * threads touch too.
 */
#include "Platform/FileEvents/FileWatcher.h"

#include "Platform/FileEvents/FileEventQueue.h"
#include "Support/NativePath.h"

#include <QCoreApplication>
#include <QHash>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {

namespace {

using Flag = FileEvent::Flag;

// The root is watched with IN_DONT_FOLLOW, so a path that is itself a symbolic link must be
// resolved first or its watch could not be added. If realpath fails, the path is used as given.
QString resolvedPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (realpath(NativePath::encode(path).constData(), resolved) == nullptr)
        return path;
    return NativePath::decode(resolved);
}

// One event can carry several bits: creating a folder gives IN_CREATE | IN_ISDIR and so Created |
// IsDirectory. Both halves of a move become Renamed.
FileEvent::Flags flagsOf(uint32_t mask)
{
    FileEvent::Flags flags;
    if (mask & IN_CREATE)
        flags |= Flag::Created;
    if (mask & IN_DELETE)
        flags |= Flag::Removed;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= Flag::Renamed;
    if (mask & IN_MODIFY)
        flags |= Flag::Modified;
    if (mask & IN_ATTRIB)
        flags |= Flag::MetadataChanged;
    if (mask & IN_ISDIR)
        flags |= Flag::IsDirectory;
    return flags;
}

} // namespace

// State shared by the owner's thread, the event queue and the main thread.
class FileWatcher::Registration : public std::enable_shared_from_this<Registration>
{
public:
    // Members are initialised in the order they are declared, so m_recursive looks at m_files
    // after the move. An empty set still counts as observed files, and a later setFiles() does not
    // change which folders are watched.
    Registration(Options options, Handler handler)
        : m_files(std::move(options.observedFiles))
        , m_path(std::move(options.path))
        , m_contents(options.contents)
        , m_ignored(std::move(options.ignoredFolderNames))
        , m_recursive(!m_files)
        , m_handler(std::move(handler))
    { }

    void setFiles(std::optional<QSet<QString>> files)
    {
        const std::lock_guard lock(m_lock);
        m_files = std::move(files);
    }

    void start();
    void stop();

private:
    uint32_t watchMask() const;
    void watchTree(const QString& folder, bool reportFolders);
    void unwatchTree(const QString& folder);
    bool watchDescriptor();
    void readEvents();
    void drain();
    void handle(const inotify_event& event);
    void flushSoon();
    void flush();
    void deliver(ChangedFolders folders);
    void teardown();

    std::mutex m_lock;
    std::optional<QSet<QString>> m_files; // guarded by m_lock
    bool m_stopped = false; // guarded by m_lock

    const QString m_path;
    const FileContents m_contents;
    const QSet<QString> m_ignored;
    const bool m_recursive;
    const Handler m_handler;

    // The event queue's own.
    QString m_rootPath;
    int m_fd = -1;
    int m_rootWatch = -1;
    bool m_reading = false; // the queue reads m_fd as soon as it has events
    QHash<int, QString> m_watchPaths;
    std::vector<FileEvent> m_pending;
    bool m_flushScheduled = false;
    FileEventQueue::Clock::time_point m_lastFlush;
};

void FileWatcher::Registration::start()
{
    {
        // stop() may have come before this job ran. If it comes after this check, its teardown job
        // is queued behind this one and cleans up what is set up here.
        const std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
    }
    m_rootPath = resolvedPath(m_path);
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_rootWatch = inotify_add_watch(m_fd, NativePath::encode(m_rootPath).constData(), watchMask());
    if (m_rootWatch < 0 || !watchDescriptor()) {
        teardown();
        return;
    }
    m_watchPaths.insert(m_rootWatch, m_rootPath);
    if (m_recursive)
        watchTree(m_rootPath, false);
    if (!m_pending.empty())
        flushSoon();
    // Sent after the watches are in place, so a change made while the receiver reads the folder
    // arrives as an event of its own.
    if (m_contents == FileContents::Monitored)
        deliver(std::nullopt);
}

void FileWatcher::Registration::stop()
{
    {
        const std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        // Set at once rather than in the job, so that reports already queued for the application's
        // thread are dropped by the check in deliver().
        m_stopped = true;
    }
    FileEventQueue::shared().async([self = shared_from_this()] { self->teardown(); });
}

uint32_t FileWatcher::Registration::watchMask() const
{
    uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
        | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
    if (m_contents == FileContents::Monitored)
        mask |= IN_MODIFY | IN_ATTRIB;
    return mask;
}

// Adds a watch to every visible folder below `folder` (not to `folder` itself). Folders that
// appear with a new folder are reported as created: their entries may predate their watches.
void FileWatcher::Registration::watchTree(const QString& folder, bool reportFolders)
{
    DIR* stream = opendir(NativePath::encode(folder).constData());
    if (stream == nullptr)
        return;
    QStringList subfolders;
    while (const dirent* entry = readdir(stream)) {
        const QString name = NativePath::decode(entry->d_name);
        if (name.startsWith(u'.') || m_ignored.contains(name))
            continue;
        struct stat info
        {
        };
        if (fstatat(dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(info.st_mode))
            subfolders.append(folder + u'/' + name);
    }
    closedir(stream);
    for (const auto& subfolder : subfolders) {
        const int watch
            = inotify_add_watch(m_fd, NativePath::encode(subfolder).constData(), watchMask());
        if (watch < 0) {
            // ENOSPC means the limit on inotify watches is reached and this subtree would change
            // unseen, hence the rescan. After other failures, such as a folder deleted since the
            // listing, the folder is just skipped.
            if (errno == ENOSPC)
                m_pending.push_back({ m_rootPath, Flag::MustRescan });
            continue;
        }
        m_watchPaths.insert(watch, subfolder);
        if (reportFolders)
            m_pending.push_back({ subfolder, Flag::Created | Flag::IsDirectory });
        // The watch is in place before the subfolder is listed, so a folder made in between shows
        // up in the listing, as an event, or both. Adding it twice is harmless: inotify returns
        // the same descriptor again.
        watchTree(subfolder, reportFolders);
    }
}

void FileWatcher::Registration::unwatchTree(const QString& folder)
{
    // The slash keeps siblings apart: for /a/b the prefix /a/b/ matches /a/b/c but not /a/bc.
    const QString prefix = folder + u'/';
    for (auto it = m_watchPaths.begin(); it != m_watchPaths.end();) {
        if (it.value() == folder || it.value().startsWith(prefix)) {
            inotify_rm_watch(m_fd, it.key());
            it = m_watchPaths.erase(it);
        } else {
            ++it;
        }
    }
}

bool FileWatcher::Registration::watchDescriptor()
{
    const std::weak_ptr<Registration> weak = weak_from_this();
    m_reading = FileEventQueue::shared().watch(m_fd, [weak] {
        if (const auto self = weak.lock())
            self->readEvents();
    });
    return m_reading;
}

void FileWatcher::Registration::readEvents()
{
    drain();
    if (m_pending.empty())
        return;
    flushSoon();
    // Until the batch goes, the kernel keeps what else happens, folding a run of one event (a
    // file written in many pieces) into one, rather than waking this thread for each.
    if (m_flushScheduled) {
        FileEventQueue::shared().unwatch(m_fd);
        m_reading = false;
    }
}

void FileWatcher::Registration::drain()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so read() returns -1 once no events are left and the
        // loop ends instead of holding up the shared thread.
        const ssize_t length = read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            handle(*event);
            // len includes the padding after the name: behind the 16-byte header, a.txt is padded
            // to 16 bytes, so the next event starts 32 bytes on.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void FileWatcher::Registration::handle(const inotify_event& event)
{
    // An overflow event carries the descriptor -1, so it has to be dealt with before the lookup
    // below, which would drop it.
    if (event.mask & IN_Q_OVERFLOW) {
        m_pending.push_back({ m_rootPath, Flag::MustRescan });
        return;
    }
    if (event.mask & IN_UNMOUNT) {
        m_pending.push_back({ m_rootPath, Flag::Unmounted });
        return;
    }
    if (event.mask & IN_IGNORED) {
        m_watchPaths.remove(event.wd);
        return;
    }
    const auto folder = m_watchPaths.constFind(event.wd);
    if (folder == m_watchPaths.cend())
        return;
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        // Below the root, the parent folder's own event tells of the change.
        if (event.wd == m_rootWatch)
            m_pending.push_back({ m_rootPath, Flag::RootChanged });
        return;
    }
    if (event.len == 0)
        return;
    const QString name = NativePath::decode(event.name);
    const QString path = *folder + u'/' + name;
    m_pending.push_back({ path, flagsOf(event.mask) });
    if (!m_recursive || !(event.mask & IN_ISDIR))
        return;
    if (event.mask & IN_MOVED_FROM) {
        // A watch follows the folder, not its path, so after a move the stored paths would be
        // wrong. If the folder lands elsewhere in the watched tree, IN_MOVED_TO adds it anew under
        // its new path.
        unwatchTree(path);
    } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && !name.startsWith(u'.')
        && !m_ignored.contains(name)) {
        const int watch
            = inotify_add_watch(m_fd, NativePath::encode(path).constData(), watchMask());
        if (watch < 0) {
            if (errno == ENOSPC)
                m_pending.push_back({ m_rootPath, Flag::MustRescan });
            return;
        }
        m_watchPaths.insert(watch, path);
        watchTree(path, true);
    }
}

void FileWatcher::Registration::flushSoon()
{
    if (m_flushScheduled)
        return;
    // With the last flush at 0 ms, an event at 200 ms sets a timer for 500 ms, while one at 700 ms
    // is flushed at once.
    const auto due = m_lastFlush + FileWatcher::kLatency;
    if (FileEventQueue::Clock::now() >= due) {
        flush();
        return;
    }
    m_flushScheduled = true;
    const std::weak_ptr<Registration> weak = weak_from_this();
    FileEventQueue::shared().after(due, [weak] {
        if (const auto self = weak.lock())
            self->flush();
    });
}

void FileWatcher::Registration::flush()
{
    m_flushScheduled = false;
    if (m_fd >= 0 && !m_reading) {
        // readEvents() stopped the reading when the timer was set, so what the kernel has kept
        // since then joins this batch.
        drain();
        // Without the queue reading the descriptor, nothing more would be told: look again.
        if (!watchDescriptor())
            m_pending.push_back({ m_rootPath, Flag::MustRescan });
    }
    m_lastFlush = FileEventQueue::Clock::now();
    const auto batch = std::exchange(m_pending, {});
    FileEventFilter filter { m_rootPath, m_contents, std::nullopt, m_ignored };
    {
        const std::lock_guard lock(m_lock);
        if (m_stopped)
            return;
        filter.observedFiles = m_files;
    }
    if (auto report = filter.reduce(batch))
        deliver(std::move(*report));
}

void FileWatcher::Registration::deliver(ChangedFolders folders)
{
    auto* const application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    QMetaObject::invokeMethod(
        application,
        [weak = weak_from_this(), folders = std::move(folders)] {
            const auto self = weak.lock();
            if (!self)
                return;
            {
                // Checked again because stop() may have come while the call was queued. The lock
                // is released before the handler runs, so the handler may itself call stop() or
                // setObservedFiles().
                const std::lock_guard lock(self->m_lock);
                if (self->m_stopped)
                    return;
            }
            self->m_handler(folders);
        },
        Qt::QueuedConnection);
}

void FileWatcher::Registration::teardown()
{
    if (m_fd < 0)
        return;
    // Unwatched before closing, since the number of a closed descriptor can be given to another
    // file.
    FileEventQueue::shared().unwatch(m_fd);
    close(m_fd);
    m_fd = -1;
    m_reading = false;
    m_watchPaths.clear();
    m_pending.clear();
}

FileWatcher::FileWatcher(Options options, Handler handler)
    : m_registration(std::make_shared<Registration>(std::move(options), std::move(handler)))
{
    FileEventQueue::shared().async([registration = m_registration] { registration->start(); });
}

FileWatcher::~FileWatcher()
{
    stop();
}

void FileWatcher::setObservedFiles(std::optional<QSet<QString>> files)
{
    m_registration->setFiles(std::move(files));
}

void FileWatcher::stop()
{
    m_registration->stop();
}

} // namespace wendroft
