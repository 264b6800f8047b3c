#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QTimer>

#include <future>

namespace wendroft {

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_worker([this] { run(); })
{ }

SerialQueue::~SerialQueue()
{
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

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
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
