/*
 * Checks when and where afterPendingEvents() runs its call: behind low-priority events already
 * posted, on the main thread, and not once its context object is gone. The tests queue work first
 * and then let QTest::qWaitFor() turn the event loop, so the order seen is that of the queue.
 */
#include "Support/LowPriorityCall.h"
#include "Support/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Notes the low-priority events it gets, as a widget gets its paint requests.
class Recorder : public QObject
{
public:
    explicit Recorder(QStringList& order)
        : m_order(order)
    { }

protected:
    bool event(QEvent* event) override
    {
        // Other events go on to QObject, which also delivers queued calls through event().
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_order.append(QStringLiteral("paint"));
        return true;
    }

private:
    QStringList& m_order;
};

TEST(AfterPendingEvents, WaitsBehindAPaintPostedBeforeWhereRunOnMainOvertakesIt)
{
    // Flushes what earlier tests left behind.
    QCoreApplication::sendPostedEvents();
    QStringList order;
    Recorder recorder(order);
    QCoreApplication::postEvent(&recorder, new QEvent(QEvent::User), Qt::LowEventPriority);
    afterPendingEvents(&recorder, [&] { order.append(QStringLiteral("after paint")); });
    runOnMain([&] { order.append(QStringLiteral("run on main")); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 5000));
    EXPECT_EQ(order,
        QStringList({ QStringLiteral("run on main"), QStringLiteral("paint"),
            QStringLiteral("after paint") }));
}

TEST(AfterPendingEvents, RunsOnTheMainThreadWhenAskedFromAWorkerAndNotAfterItsContextWent)
{
    QObject context;
    QThread* ranOn = nullptr;
    bool orphanRan = false;
    auto* doomed = new QObject;
    SerialQueue queue(QStringLiteral("wendroft.test"));
    queue.sync([&] {
        afterPendingEvents(doomed, [&] { orphanRan = true; });
        afterPendingEvents(&context, [&] { ranOn = QThread::currentThread(); });
    });
    // Deleted before the event loop turns. Its call was asked for first, so it would have had its
    // turn by the time ranOn is set.
    delete doomed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn != nullptr; }, 5000));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(orphanRan);
}

} // namespace
} // namespace wendroft
