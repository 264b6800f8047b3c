/*
 * Has delayed work check its token when the delay ends, so cancelling before then skips the work
 * and leaves the timer alone.
 */
#include "Editor/Layout/RenderClock.h"

#include "Support/Dispatch.h"
#include "Support/WorkCancellation.h"

namespace wendroft {

std::shared_ptr<WorkCancellation> TimerRenderClock::schedule(
    int delayMs, std::function<void()> work)
{
    auto token = std::make_shared<WorkCancellation>();
    afterDelay(delayMs, &m_context, [token, work = std::move(work)] {
        if (!token->isCancelled())
            work();
    });
    return token;
}

} // namespace wendroft
