#pragma once

#include "Platform/FileEvents/FileEventQueue.h"
#include "Platform/FileEvents/FileWatcher.h"
#include "Support/Drain.h"

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace wendroft::test {

// Calls `then` on the watchers' queue once every file event made before the call has been read
// and any report it brings has been posted to the main thread. The queue reads the descriptors
// that are ready in the round its jobs run, so a job queued from a job runs after all of them;
// a timer set then for the watchers' latency fires after any report those events scheduled.
inline void afterWatchersReported(std::function<void()> then)
{
    FileEventQueue& queue = FileEventQueue::shared();
    queue.async([&queue, then = std::move(then)]() mutable {
        queue.async([&queue, then = std::move(then)]() mutable {
            queue.after(FileEventQueue::Clock::now() + FileWatcher::kLatency, std::move(then));
        });
    });
}

// Waits until the watchers have reported every change made before the call and the main thread
// has handled those reports: a negative check after it sees everything the watchers will say.
inline bool waitUntilWatchersReported()
{
    const auto reported = std::make_shared<bool>(false);
    afterWatchersReported([reported] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reported] { *reported = true; }, Qt::QueuedConnection);
    });
    return QTest::qWaitFor([&reported] { return *reported; }, kDrainWaitMs);
}

} // namespace wendroft::test
