#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace wendroft {

class WorkCancellation;

// One-shot work on the main thread after a delay, cancellable by its token. The renderer takes
// its time-outs and idle tear-down from here, so tests can move time by hand.
class RenderClock
{
public:
    virtual ~RenderClock() = default;
    virtual std::shared_ptr<WorkCancellation> schedule(int delayMs, std::function<void()> work) = 0;
};

// The real clock: a single-shot timer on the main thread.
class TimerRenderClock final : public RenderClock
{
public:
    std::shared_ptr<WorkCancellation> schedule(int delayMs, std::function<void()> work) override;

private:
    QObject m_context;
};

} // namespace wendroft
