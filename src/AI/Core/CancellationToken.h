#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace wendroft {

// What a cancelled task ends with instead of its result.
struct Cancellation
{
    friend bool operator==(const Cancellation&, const Cancellation&) = default;
};

class CancellationState : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> cancelled = false;
signals:
    void cancelRequested();
};

// Lets whoever started a task stop it. Copies share one state; cancelling is final and may be
// requested from any thread, while the reactions run on the thread of their context object.
class CancellationToken
{
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const { return m_state->cancelled.load(); }
    // Calls fn once the token is cancelled (at once when it already is), unless context is gone.
    QMetaObject::Connection onCancel(const QObject* context, std::function<void()> fn) const;

private:
    std::shared_ptr<CancellationState> m_state;
};

// Waits for the delay; true when it ran out, false when the token was cancelled first.
QCoro::Task<bool> waitUnlessCancelled(std::chrono::milliseconds delay, CancellationToken cancel);

} // namespace wendroft
