#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace wendroft {

// The wait before work that follows each pause in typing and reads the whole document (saving,
// counting, listing headings): the usual delay while that work is cheap, and a multiple of what
// its last run cost once the document is so long that running it at every pause would keep a
// core busy. The cost is the CPU time of the thread that ran the work, so a loaded machine or a
// slow disk does not stretch the wait.
class PacedDelay
{
public:
    // restPerWork: the wait is at least this many times the last run's cost; longestMs bounds it.
    constexpr PacedDelay(int restPerWork, int longestMs)
        : m_restPerWork(restPerWork)
        , m_longestMs(longestMs)
    { }

    // Milliseconds to wait instead of usualMs.
    int delay(int usualMs) const
    {
        const std::int64_t paced = m_lastCostNs / 1'000'000 * m_restPerWork;
        return int(std::clamp<std::int64_t>(paced, usualMs, std::max(usualMs, m_longestMs)));
    }

    void ran(std::int64_t costNs) { m_lastCostNs = costNs; }

    // CPU time the calling thread has used, for measuring a run where it runs.
    static std::int64_t threadNanoseconds()
    {
        timespec now {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }

private:
    int m_restPerWork;
    int m_longestMs;
    std::int64_t m_lastCostNs = 0;
};

} // namespace wendroft
