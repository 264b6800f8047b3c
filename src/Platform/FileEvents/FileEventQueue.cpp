/*
 * Runs jobs, descriptor callbacks and timers one at a time on a single thread that waits in epoll.
 * async() may be called from other threads: it queues the job under the mutex and writes to an
 * eventfd to wake the loop. Readers and timers have no lock, so watch(), unwatch() and after()
 * belong on the queue's own thread, inside a job or callback.
 */
#include "Platform/FileEvents/FileEventQueue.h"

#include <algorithm>
#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wendroft {

FileEventQueue& FileEventQueue::shared()
{
    static FileEventQueue queue;
    return queue;
}

FileEventQueue::FileEventQueue()
    : m_label(QStringLiteral("wendroft.file-events"))
    , m_epoll(epoll_create1(EPOLL_CLOEXEC))
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = m_wakeFd;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeFd, &event);
    // Started last, since run() uses both descriptors at once.
    m_thread = std::thread([this] { run(); });
}

// The flag is set before the wake so that the woken loop sees it. The descriptors are closed only
// after the join, when the loop no longer uses them. Timers not yet due are dropped.
FileEventQueue::~FileEventQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_thread.join();
    close(m_wakeFd);
    close(m_epoll);
}

void FileEventQueue::async(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    wake();
}

bool FileEventQueue::watch(int fd, std::function<void()> onReadable)
{
    epoll_event event {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) != 0)
        return false;
    m_readers[fd] = std::move(onReadable);
    return true;
}

void FileEventQueue::unwatch(int fd)
{
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_readers.erase(fd);
}

void FileEventQueue::after(Clock::time_point when, std::function<void()> job)
{
    m_timers.emplace(when, std::move(job));
}

void FileEventQueue::wake()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = write(m_wakeFd, &one, sizeof one);
}

std::vector<std::function<void()>> FileEventQueue::takeJobs()
{
    // The counter is reset before the jobs are taken: a job queued after the swap then raises it
    // again, and its wake-up is not lost.
    uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_wakeFd, &count, sizeof count);
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_jobs, {});
}

void FileEventQueue::runDueTimers()
{
    // The time is read once, so a job that schedules itself again for later waits for another
    // round.
    const auto now = Clock::now();
    while (!m_timers.empty() && m_timers.begin()->first <= now) {
        auto job = std::move(m_timers.begin()->second);
        // Removed before it runs, because the job may add timers itself.
        m_timers.erase(m_timers.begin());
        job();
    }
}

int FileEventQueue::waitTimeoutMs() const
{
    if (m_timers.empty())
        return -1;
    // Rounded up: a remaining 0.4 ms cut to 0 would make the loop spin until the timer is due.
    const auto wait
        = std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void FileEventQueue::run()
{
    constexpr int kMaxEvents = 32;
    epoll_event events[kMaxEvents];
    for (;;) {
        const int count = epoll_wait(m_epoll, events, kMaxEvents, waitTimeoutMs());
        if (count < 0 && errno != EINTR)
            return;
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_wakeFd) {
                for (auto& job : takeJobs())
                    job();
                continue;
            }
            // A job or an earlier callback of this round may have unwatched the descriptor.
            const auto reader = m_readers.find(fd);
            if (reader != m_readers.end()) {
                // Copied because the callback may unwatch its own descriptor, which destroys the
                // stored function.
                auto callback = reader->second;
                callback();
            }
        }
        runDueTimers();
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
}

} // namespace wendroft
