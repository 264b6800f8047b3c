#pragma once

#include <utility>

namespace wendroft {

// Work that finishes later (on a queue, after an event) and must not overlap itself: a request
// while a run goes is not dropped, since the run may have read its input before the change that
// prompted it; all such requests make exactly one more run once the current one ends.
//
//     if (m_run.deferWhileRunning())
//         return;
//     m_run.start();          ... later, when the work is done:
//     if (m_run.finish())
//         requestAgain();
class CoalescedRun
{
public:
    // True while a run goes; the request is then kept for one run after it.
    bool deferWhileRunning()
    {
        if (m_running)
            m_again = true;
        return m_running;
    }
    void start() { m_running = true; }
    // Ends the run; true when it was asked for meanwhile and should run once more.
    bool finish()
    {
        m_running = false;
        return std::exchange(m_again, false);
    }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
    bool m_again = false;
};

} // namespace wendroft
