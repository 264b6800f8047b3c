#pragma once

#include "Support/PacedDelay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace wendroft {

// How a tab's autosave keeps pace with typing. A document whose last save was cheap is written
// the usual pause after its last change. One whose save is costly (encoding, hashing, writing and
// backing up a long file) is written at most about once per interval that grows with that cost
// while typing goes on, and once typing has stopped for a few seconds; its draft journal keeps
// every word meanwhile.
class AutosavePacing
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::int64_t kCostlyNs = 5'000'000; // CPU of one save that makes it costly
    static constexpr int kQuietMs = 3000; // the pause that ends typing for a costly document

    // A costly save's CPU time this many times over passes between two writes while typing goes
    // on, within these bounds: a 20 ms save, some 5 MB, is written every 20 s at most.
    static constexpr int kIntervalPerCost = 1000;
    static constexpr int kShortestIntervalMs = 15'000;
    static constexpr int kLongestIntervalMs = 60'000;

    // What a save of one UTF-16 unit of text is taken to cost before any save has told.
    static constexpr std::int64_t kGuessedNsPerUnit = 3;

    // The last write took costNs of its thread's CPU and ended now.
    void ran(std::int64_t costNs)
    {
        m_pause.ran(costNs);
        m_lastCostNs = costNs;
        m_lastEnded = Clock::now();
        m_known = true;
    }

    // The first change of a text of the given length that no write has measured yet: its cost is
    // guessed from the length, so that a long document is paced from the start, and its interval
    // runs from now.
    void changed(std::int64_t textUnits)
    {
        if (m_known)
            return;
        ran(textUnits * kGuessedNsPerUnit);
    }

    bool isCostly(std::int64_t costlyNs) const { return m_lastCostNs >= costlyNs; }

    // The pause after the last change that lets a write start, once one is due.
    int pause(int usualMs) const { return m_pause.delay(usualMs); }

    // The least time between two writes of a costly document while typing goes on.
    int intervalMs() const
    {
        return int(std::clamp<std::int64_t>(
            m_lastCostNs / 1'000'000 * kIntervalPerCost, kShortestIntervalMs, kLongestIntervalMs));
    }

    Clock::duration sinceLastWrite() const { return Clock::now() - m_lastEnded; }

private:
    // Saving takes at most a twentieth of a core, never waiting more than half a minute.
    PacedDelay m_pause { 20, 30'000 };
    std::int64_t m_lastCostNs = 0;
    Clock::time_point m_lastEnded = Clock::now();
    bool m_known = false; // a write ran, or its cost was guessed
};

} // namespace wendroft
