#pragma once

#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace wendroft {

// `co_await EventLoopPause(delay)`: the coroutine goes on from the event loop after delay (0: after
// the events already waiting). The timer lives with the awaiter in the suspended coroutine's
// frame, so a coroutine destroyed while it waits is never resumed. (QCoro's own sleep binds Qt's
// private signal tag, a null reference, on every wake-up.)
class EventLoopPause
{
public:
    explicit EventLoopPause(std::chrono::milliseconds delay)
        : m_delay(delay)
    { }
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setSingleShot(true);
        m_timer->callOnTimeout([awaiting] { awaiting.resume(); });
        m_timer->start(m_delay);
    }
    void await_resume() const noexcept { }

private:
    std::chrono::milliseconds m_delay;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace wendroft
