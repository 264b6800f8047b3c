/*
 * Checks the cancellation flag that a starter shares with its jobs: once set it stays set, and it
 * may be set repeatedly and from several threads at once. The threaded test ends only if each
 * waiting job sees the cancel.
 */
#include "Support/WorkCancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace wendroft {
namespace {

TEST(WorkCancellation, CancellingIsFinalAndMayBeRepeated)
{
    WorkCancellation token;
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
}

TEST(WorkCancellation, JobsOnOtherThreadsSeeACancelFromAnyThread)
{
    auto token = std::make_shared<WorkCancellation>();
    // Holds the threads back until they have all been started, so that the cancels and the checks
    // overlap.
    std::atomic<bool> go = false;
    std::atomic<int> stopped = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // A job holds its own reference and checks between steps.
        threads.emplace_back([job = token, &go, &stopped] {
            while (!go)
                std::this_thread::yield();
            while (!job->isCancelled())
                std::this_thread::yield();
            ++stopped;
        });
    }
    for (int i = 0; i < 4; ++i) {
        // Four threads cancel the same token together, each through its own shared reference.
        threads.emplace_back([token, &go] {
            while (!go)
                std::this_thread::yield();
            token->cancel();
        });
    }
    token.reset(); // the starter forgets it; the jobs keep it alive
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // Read after the joins, when no thread can still add to it.
    EXPECT_EQ(stopped.load(), 4);
}

} // namespace
} // namespace wendroft
