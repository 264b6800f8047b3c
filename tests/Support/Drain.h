#pragma once

#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace wendroft::test {

// Long enough for any machine; the waits below end as soon as their condition holds.
constexpr int kDrainWaitMs = 10'000;

// Delivers every event posted to the main thread before the call: a marker posted now is handled
// after them, in order.
inline bool flushPostedEvents()
{
    const auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return *reached; }, kDrainWaitMs);
}

inline void finishWork(SerialQueue& queue)
{
    queue.drain();
}
inline void finishWork(QThreadPool& pool)
{
    pool.waitForDone();
}

// Waits until the queues and pools have run what was given to them, then until the main thread
// has handled what those jobs posted to it. A negative check after this cannot pass merely
// because the work that would break it has not run yet.
template <typename... Work> bool drain(Work&... work)
{
    (finishWork(work), ...);
    return flushPostedEvents();
}

// Waits until none of the timers is running any more, then flushes what their firing posted.
inline bool waitUntilInactive(std::initializer_list<const QTimer*> timers)
{
    const bool stopped = QTest::qWaitFor(
        [&] { return std::ranges::none_of(timers, &QTimer::isActive); }, kDrainWaitMs);
    return stopped && flushPostedEvents();
}

// Waits until the timer has fired once more (what it calls runs before this returns).
inline bool waitForTimeout(const QTimer& timer)
{
    QSignalSpy fired(&timer, &QTimer::timeout);
    return fired.wait(kDrainWaitMs);
}

// Waits until a timer started now with a longer delay has fired. Every timer started before it
// with a delay of at most delayMs has fired by then, and what it called has run: the event loop
// fires timers in the order they fall due, and a coarse timer falls due at most 5% late.
inline bool waitPastTimersOf(int delayMs)
{
    QTimer later;
    later.setSingleShot(true);
    later.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&later, &QTimer::timeout);
    later.start(delayMs + delayMs / 10 + 1);
    return fired.wait(kDrainWaitMs) && flushPostedEvents();
}

} // namespace wendroft::test
