/*
 * These tests pin down what the dispatch helpers promise: the order and thread of queued jobs,
 * what draining and destruction wait for, and when main-thread and delayed calls run. Jobs write
 * to the test's locals by reference, so each test waits for them before it reads the results.
 */
#include "Support/Dispatch.h"
#include "Support/Drain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

namespace wendroft {
namespace {

TEST(SerialQueue, RunsJobsOneAtATimeInOrderOnOneWorker)
{
    SerialQueue queue(QStringLiteral("wendroft.test"));
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<int> maxRunning = 0;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            // Each job counts itself in before recording the maximum, so two overlapping jobs
            // would leave a 2 here.
            maxRunning = std::max(maxRunning.load(), ++running);
            // The vector and the set have no lock: they rely on jobs not overlapping, and on
            // drain() before the test reads them.
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
            --running;
        });
    }
    queue.drain();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SerialQueue, DestructionRunsWhatIsStillQueued)
{
    std::atomic<int> ran = 0;
    {
        // The inner scope destroys the queue while the counter its jobs use is still alive.
        SerialQueue queue(QStringLiteral("wendroft.test"));
        for (int i = 0; i < 50; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

// What runs when the application object goes: jobs, and the jobs they queue elsewhere.
TEST(SerialQueue, DrainAllRunsEveryQueuesJobsAndWhatTheyQueueInTurn)
{
    SerialQueue first(QStringLiteral("wendroft.test-first"));
    SerialQueue second(QStringLiteral("wendroft.test-second"));
    std::atomic<int> ran = 0;
    // Each job hops from second to first and back, and only the last hop counts. Draining each
    // queue just once could miss jobs that arrive afterwards.
    for (int i = 0; i < 100; ++i)
        second.async([&] { first.async([&] { second.async([&] { ++ran; }); }); });
    SerialQueue::drainAll();
    EXPECT_EQ(ran.load(), 100);
}

TEST(SerialQueue, SyncReturnsAfterTheJobRanOnTheWorker)
{
    SerialQueue queue(QStringLiteral("wendroft.test"));
    bool onWorker = false;
    queue.sync([&] { onWorker = queue.isCurrent(); });
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(RunOnMain, RunsLaterOnTheMainThreadEvenWhenCalledThere)
{
    bool ran = false;
    runOnMain([&] { ran = true; });
    // Still false because the event loop has not turned since the call.
    EXPECT_FALSE(ran);

    QThread* ranOn = nullptr;
    SerialQueue queue(QStringLiteral("wendroft.test"));
    // sync returns once the inner call is posted, not once it has run; the wait below delivers it.
    queue.sync([&] { runOnMain([&] { ranOn = QThread::currentThread(); }); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran && ranOn != nullptr; }, 5000));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(AfterDelay, RunsAfterTheDelayUnlessTheContextIsGone)
{
    QElapsedTimer clock;
    clock.start();
    qint64 firedAt = -1;
    QObject context;
    afterDelay(60, &context, [&] { firedAt = clock.elapsed(); });

    bool orphanFired = false;
    auto* doomed = new QObject;
    afterDelay(10, doomed, [&] { orphanFired = true; });
    delete doomed;

    EXPECT_TRUE(QTest::qWaitFor([&] { return firedAt >= 0; }, 5000));
    // Slightly under 60 because a coarse Qt timer may fire up to 5% early, here 3 ms.
    EXPECT_GE(firedAt, 55);
    // Waits on a 12 ms timer started later, so the 10 ms call would have fired by now if deleting
    // its context had not cancelled it.
    ASSERT_TRUE(test::waitPastTimersOf(10));
    EXPECT_FALSE(orphanFired);
}

} // namespace
} // namespace wendroft
