/*
 * A small model of an editor's refresh sends requests through CoalescedRun, a serial queue and
 * back to the main thread, and the tests count how many runs result. A request either starts a run
 * or is noted for later; when the run's end reaches the main thread, finish() tells whether to
 * request once more. The run state and both counters are touched on the main thread only, so the
 * tests must turn the event loop to see progress.
 */
#include "Support/CoalescedRun.h"

#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace wendroft {
namespace {

// A refresh as the editors write it: the work runs on a queue, its end comes back to the main
// thread, and a request meanwhile is answered by one more run.
class Refresh
{
public:
    void request()
    {
        if (m_run.deferWhileRunning())
            return;
        m_run.start();
        ++started;
        m_queue.async([this] {
            while (held)
                std::this_thread::yield();
            runOnMain([this] {
                ++finished;
                // The repeat starts inside the same main-thread call that counted the end, so
                // waitUntilIdle cannot see the moment when started equals finished between two
                // runs.
                if (m_run.finish())
                    request();
            });
        });
    }

    bool isIdle() const { return !m_run.isRunning() && started == finished; }

    // Atomic because the worker spins on it while the test's thread changes it.
    std::atomic<bool> held = false;
    int started = 0;
    int finished = 0;

private:
    CoalescedRun m_run;
    // Declared after m_run, so destroyed before it.
    SerialQueue m_queue { QStringLiteral("wendroft.test.coalesced") };
};

bool waitUntilIdle(const Refresh& refresh)
{
    return QTest::qWaitFor([&refresh] { return refresh.isIdle(); });
}

TEST(CoalescedRun, OneRequestRunsOnce)
{
    Refresh refresh;
    refresh.request();
    ASSERT_TRUE(waitUntilIdle(refresh));
    QCoreApplication::processEvents(); // nothing is left to deliver
    EXPECT_EQ(refresh.started, 1);
    EXPECT_EQ(refresh.finished, 1);
}

TEST(CoalescedRun, RequestsWhileRunningMakeExactlyOneMoreRun)
{
    Refresh refresh;
    refresh.held = true;
    refresh.request();
    // Six requests make two runs: the first starts, and these five leave a single repeat behind.
    for (int i = 0; i < 5; ++i)
        refresh.request();
    EXPECT_EQ(refresh.started, 1); // none overlaps the running one
    refresh.held = false;
    ASSERT_TRUE(waitUntilIdle(refresh));
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh.started, 2);
    EXPECT_EQ(refresh.finished, 2);
}

TEST(CoalescedRun, ARequestAfterTheRunEndsRunsAgain)
{
    Refresh refresh;
    refresh.request();
    ASSERT_TRUE(waitUntilIdle(refresh));
    refresh.request();
    ASSERT_TRUE(waitUntilIdle(refresh));
    QCoreApplication::processEvents();
    EXPECT_EQ(refresh.started, 2);
    EXPECT_EQ(refresh.finished, 2);
}

TEST(CoalescedRun, TheRepeatIsForgottenOnceItRan)
{
    CoalescedRun run;
    EXPECT_FALSE(run.deferWhileRunning());
    run.start();
    EXPECT_TRUE(run.deferWhileRunning());
    EXPECT_TRUE(run.finish());
    run.start();
    EXPECT_FALSE(run.finish());
    EXPECT_FALSE(run.isRunning());
}

} // namespace
} // namespace wendroft
