/*
 * Gives each queue a worker thread that takes jobs from a deque, and offers helpers that post work
 * to the event loop. async() adds a job under the mutex and wakes run(); sync() and drain() are
 * async() plus a wait. A process-wide list of live queues lets drainAll() empty them when the
 * application object goes.
 */
#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <future>

namespace wendroft {

namespace {

// Never destroyed: queues that are statics themselves leave it during the process's exit.
std::mutex& liveQueuesLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// Guarded by liveQueuesLock().
std::vector<SerialQueue*>& liveQueues()
{
    static auto* queues = new std::vector<SerialQueue*>;
    return *queues;
}

} // namespace

// The worker may enter run() at once, so m_worker must stay the last member declared: the mutex,
// deque and flags have to exist first.
SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_worker([this] { run(); })
{
    static const bool drainsAtExit = (qAddPostRoutine(&SerialQueue::drainAll), true);
    Q_UNUSED(drainsAtExit);
    const std::lock_guard lock(liveQueuesLock());
    liveQueues().push_back(this);
}

SerialQueue::~SerialQueue()
{
    {
        const std::lock_guard lock(liveQueuesLock());
        std::erase(liveQueues(), this);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void SerialQueue::async(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& job)
{
    // On the worker, the wait below would block the one thread that can run the job.
    Q_ASSERT(!isCurrent());
    std::promise<void> done;
    async([&] {
        job();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::drain()
{
    sync([] {});
}

bool SerialQueue::isIdle()
{
    const std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_running;
}

void SerialQueue::drainAll()
{
    // Repeated because a job may queue work on a queue drained earlier in the same round.
    for (;;) {
        std::vector<SerialQueue*> queues;
        {
            const std::lock_guard lock(liveQueuesLock());
            queues = liveQueues();
        }
        if (std::ranges::all_of(queues, &SerialQueue::isIdle))
            return;
        for (SerialQueue* queue : queues)
            queue->drain();
    }
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            // Cleared under the lock that also guards the deque, so isIdle() cannot mistake a job
            // just taken out for an empty queue.
            m_running = false;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping alone does not end the loop; the jobs left run first.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_running = true;
        }
        job();
    }
}

void runOnMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void afterDelay(int delayMs, const QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(delayMs, context, std::move(fn));
}

} // namespace wendroft
