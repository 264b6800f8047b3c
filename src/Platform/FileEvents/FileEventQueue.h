#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wendroft {

// The one background thread ("wendroft.file-events") that runs every file watcher: it waits on
// the watchers' descriptors, runs jobs in the order given and fires timers. Jobs, descriptor
// callbacks and timers all run on that thread, one at a time, so watcher state touched only there
// needs no lock.
class FileEventQueue
{
public:
    using Clock = std::chrono::steady_clock;

    static FileEventQueue& shared();

    FileEventQueue();
    ~FileEventQueue();
    FileEventQueue(const FileEventQueue&) = delete;
    FileEventQueue& operator=(const FileEventQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> job);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // The three below are called on the queue's thread only.
    // Calls onReadable each time the descriptor has data to read, until unwatch().
    [[nodiscard]] bool watch(int fd, std::function<void()> onReadable);
    void unwatch(int fd);
    void after(Clock::time_point when, std::function<void()> job);

private:
    void run();
    void wake();
    std::vector<std::function<void()>> takeJobs();
    void runDueTimers();
    int waitTimeoutMs() const;

    QString m_label;
    int m_epoll = -1;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_jobs; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    std::unordered_map<int, std::function<void()>> m_readers; // queue thread only
    std::multimap<Clock::time_point, std::function<void()>> m_timers; // queue thread only
    std::thread m_thread;
};

} // namespace wendroft
