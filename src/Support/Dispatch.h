#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wendroft {

// A background queue with one worker thread that runs its jobs one at a time, in the order given.
// Destroying the queue runs what is still queued, then joins the worker. When the application
// object goes, every queue first runs what it still holds: a job left for the end of the process
// would run while the statics it uses (say, a save's path locks) are being destroyed.
class SerialQueue
{
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> job);
    // Runs the job on the worker and waits for it; never call from the worker itself.
    void sync(const std::function<void()>& job);
    // Waits until every job queued before this call has run.
    void drain();
    bool isCurrent() const { return std::this_thread::get_id() == m_worker.get_id(); }

    // Runs every live queue's jobs, and those the jobs queue in turn, until all are idle.
    static void drainAll();

private:
    void run();
    bool isIdle();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake; // waits on m_mutex
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
    bool m_stopping = false; // guarded by m_mutex
    bool m_running = false; // guarded by m_mutex
    std::thread m_worker;
};

// Runs fn on the main thread's event loop, later, even when called on the main thread.
void runOnMain(std::function<void()> fn);

// Runs fn on the main thread after delayMs unless context is destroyed first.
void afterDelay(int delayMs, const QObject* context, std::function<void()> fn);

} // namespace wendroft
