/*
 * Checks how PacedDelay spaces out repeated work: ran() takes the cost of a run in nanoseconds,
 * and delay() turns the latest cost into a wait in milliseconds.
 */
#include "Support/PacedDelay.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(PacedDelay, WaitsTheUsualDelayForCheapWorkAndAMultipleOfTheCostOfDearWorkUpToTheLongest)
{
    struct Case
    {
        std::int64_t lastCostNs;
        int usualMs;
        int expectedMs;
    };
    // A run 20 times as long as its cost at most, never shorter than usual nor past 30 s.
    const Case cases[] = {
        { 0, 1000, 1000 },
        { 49 * kMs, 1000, 1000 },
        { 80 * kMs, 1000, 1600 },
        { 80 * kMs, 200, 1600 },
        { 900 * kMs, 1000, 18000 },
        { 5000 * kMs, 1000, 30000 },
        { 5000 * kMs, 40000, 40000 },
    };
    for (const Case& c : cases) {
        // Factor 20, at most 30000 ms: 49 ms gives 980, so the usual 1000 stays; 80 ms gives 1600;
        // 5000 ms gives 100000, cut to 30000. A usual delay of 40000 is not cut.
        PacedDelay pacing(20, 30000);
        pacing.ran(c.lastCostNs);
        EXPECT_EQ(pacing.delay(c.usualMs), c.expectedMs) << c.lastCostNs << " " << c.usualMs;
    }
}

TEST(PacedDelay, FollowsTheLastRunOnly)
{
    PacedDelay pacing(20, 30000);
    EXPECT_EQ(pacing.delay(1000), 1000);
    pacing.ran(500 * kMs);
    EXPECT_EQ(pacing.delay(1000), 10000);
    pacing.ran(kMs);
    EXPECT_EQ(pacing.delay(1000), 1000);
}

TEST(PacedDelay, MeasuresTheCallingThreadsCpuTime)
{
    const std::int64_t before = PacedDelay::threadNanoseconds();
    volatile std::uint64_t sum = 0;
    // Spins because sleeping uses no CPU time; volatile keeps the additions from being optimised
    // away.
    while (PacedDelay::threadNanoseconds() - before < 2 * kMs)
        sum = sum + 1;
    EXPECT_GE(PacedDelay::threadNanoseconds() - before, 2 * kMs);
}

} // namespace
} // namespace wendroft
