/*
 * Draws ids on several threads at once and checks that no value is given out twice, that none is
 * below 1 and that each thread sees its own ids rise.
 */
#include "BlockModel/BlockID.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace wendroft {
namespace {

TEST(BlockID, IdsFromManyThreadsAreUniqueAndPositive)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Sized before the threads start: the outer vector never reallocates and each thread appends
    // only to its own inner vector, so no lock is needed.
    std::vector<std::vector<int>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < kPerThread; ++i)
                taken[std::size_t(t)].push_back(BlockID::next());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<int> all;
    for (const std::vector<int>& ids : taken) {
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
        all.insert(all.end(), ids.begin(), ids.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_GE(all.front(), 1);
    // Holds only while nothing else in the process draws an id after the joins.
    EXPECT_EQ(BlockID::next(), all.back() + 1);
}

} // namespace
} // namespace wendroft
