#include "Support/LowPriorityCall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace wendroft {
namespace {

class LowPriorityCall final : public QEvent
{
public:
    LowPriorityCall(const QObject* context, std::function<void()> fn)
        : QEvent(type())
        , context(context)
        , fn(std::move(fn))
    { }

    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    QPointer<const QObject> context;
    std::function<void()> fn;
};

class LowPriorityCaller final : public QObject
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() != LowPriorityCall::type())
            return QObject::event(event);
        auto* call = static_cast<LowPriorityCall*>(event);
        if (call->context)
            call->fn();
        return true;
    }
};

QObject* lowPriorityCaller()
{
    // Made once, by whichever thread asks first, and handed to the main thread for good.
    static QObject* const caller = [] {
        auto* made = new LowPriorityCaller;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return caller;
}

} // namespace

void afterPendingEvents(const QObject* context, std::function<void()> fn)
{
    // A worker may finish after the application has gone: nothing is left to run the call.
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::postEvent(
        lowPriorityCaller(), new LowPriorityCall(context, std::move(fn)), Qt::LowEventPriority);
}

} // namespace wendroft
