#pragma once

#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/RenderClock.h"
#include "Platform/Web/WebWaits.h"

namespace wendroft::testing {

// Real timers, but a phase of the render may last as long as a test waits for the web engine: a
// loaded machine starting Chromium must not turn into a time-out error. Every phase still ends as
// soon as the page answers.
class PatientRenderClock final : public RenderClock
{
public:
    std::shared_ptr<WorkCancellation> schedule(int delayMs, std::function<void()> work) override
    {
        if (delayMs == DiagramRenderer::kPhaseTimeoutMs)
            delayMs = kWebWaitMs;
        return m_timers.schedule(delayMs, std::move(work));
    }

private:
    TimerRenderClock m_timers;
};

} // namespace wendroft::testing
