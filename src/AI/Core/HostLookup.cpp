/*
 * Turns Qt's callback-based host lookup into a coroutine result: the callback fulfils a promise
 * that the coroutine awaits.
 */
#include "AI/Core/HostLookup.h"

#include <QHostInfo>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace wendroft::HostLookup {

QCoro::Task<Addresses> addresses(QString host)
{
    QPromise<QHostInfo> promise;
    QFuture<QHostInfo> future = promise.future();
    promise.start();
    // Destroyed before the promise if the coroutine goes away early, which keeps the callback from
    // running on a dead promise.
    QObject context;
    QHostInfo::lookupHost(host, &context, [&promise](const QHostInfo& info) {
        promise.addResult(info);
        promise.finish();
    });
    const QHostInfo info = co_await future;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        co_return std::unexpected(info.errorString());
    co_return info.addresses();
}

} // namespace wendroft::HostLookup
