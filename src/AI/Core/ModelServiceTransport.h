#pragma once

#include "AI/Core/HostLookup.h"
#include "AI/Core/LLMError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <memory>

// How requests reach the model service. The API key travels only to the URL the user configured:
// redirects are never followed, and plain HTTP goes only to this machine, without a proxy.
namespace wendroft::ModelServiceTransport {

// Deletes a network object once control is back in the event loop: replies and their managers
// must not be destroyed from inside their own signals.
struct LaterDeleter
{
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyHandle = std::unique_ptr<QNetworkReply, LaterDeleter>;

struct Timeouts
{
    std::chrono::milliseconds idle; // longest wait for more data
    std::chrono::milliseconds total; // longest time for the whole exchange
};

QNetworkRequest makeRequest(const QUrl& url);
// The request for url sent to address: the name stays in the Host header and the TLS checks.
QNetworkRequest makeRequest(const QUrl& url, const QHostAddress& address);
// Chooses the proxy for the next request of this manager: none for plain HTTP. (Qt bypasses
// proxies by itself only for "localhost" and loopback addresses, not for "*.localhost" names.)
void routeThrough(QNetworkAccessManager& manager, const QUrl& url);
// The request for url. Plain HTTP is allowed to loopback addresses only: every address a host
// name resolves to must be one, and the request goes to one of those checked addresses (the
// first that takes a connection), never to a second lookup's answer. HTTPS URLs pass at once.
// Fails with insecureURL carrying the base URL as entered, or with the lookup's failure.
QCoro::Task<std::expected<QNetworkRequest, LLMError>> checkedRequest(
    QUrl url, QString baseURL, HostLookup::Resolver resolve = &HostLookup::addresses);

// Aborts a reply that stalls longer than the idle time-out or outlasts the total limit.
class ReplyTimer
{
public:
    ReplyTimer(QNetworkReply* reply, Timeouts timeouts);
    ReplyTimer(const ReplyTimer&) = delete;
    ReplyTimer& operator=(const ReplyTimer&) = delete;

    bool hasTimedOut() const { return m_timedOut; }

private:
    QTimer m_idle;
    QTimer m_total;
    bool m_timedOut = false;
};

} // namespace wendroft::ModelServiceTransport
