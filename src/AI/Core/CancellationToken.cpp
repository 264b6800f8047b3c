#include "AI/Core/CancellationToken.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace wendroft {

CancellationToken::CancellationToken()
    : m_state(std::make_shared<CancellationState>())
{ }

void CancellationToken::cancel() const
{
    if (!m_state->cancelled.exchange(true))
        emit m_state->cancelRequested();
}

QMetaObject::Connection CancellationToken::onCancel(
    const QObject* context, std::function<void()> fn) const
{
    const auto connection
        = QObject::connect(m_state.get(), &CancellationState::cancelRequested, context, fn);
    // Checked after connecting, so a cancel from another thread in between is not missed.
    if (isCancelled() && QObject::disconnect(connection)) {
        fn();
        return {};
    }
    return connection;
}

QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds delay, CancellationToken cancel)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    // Cancelling lets the timer run out at once, so the wait below ends either way.
    cancel.onCancel(&timer, [&timer] { timer.start(0); });
    co_await timer;
    co_return !cancel.isCancelled();
}

} // namespace wendroft
