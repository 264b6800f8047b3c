/*
 * Prepares requests to the model service and limits how long their replies may take.
 * checkedRequest decides whether a URL may be used at all: plain HTTP must lead to loopback
 * addresses, and the request is then bound to an address that was checked. routeThrough sets the
 * proxy on the manager, so it has to run before the request is sent. Once a reply exists, a
 * ReplyTimer watches it and records whether it was the one to end it.
 */
#include "AI/Core/ModelServiceTransport.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>

#include <QCoro/QCoroAbstractSocket>

namespace wendroft::ModelServiceTransport {
namespace {

constexpr std::chrono::milliseconds kProbeTimeout { 2000 }; // loopback answers at once

bool isPlainHttp(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

// Of several checked addresses (a name may have an IPv6 and an IPv4 one), the first where a
// service listens; the first when none does, so that the request reports the refusal.
QCoro::Task<QHostAddress> listening(QList<QHostAddress> addresses, quint16 port)
{
    // A single address needs no probe. The list must not be empty, which checkedRequest makes sure
    // of before the call. It is taken by value because a reference could dangle while the
    // coroutine is suspended.
    if (addresses.size() > 1) {
        for (const QHostAddress& address : std::as_const(addresses)) {
            QTcpSocket probe;
            if (co_await qCoro(probe).connectToHost(
                    address, port, QIODevice::ReadWrite, kProbeTimeout))
                co_return address;
        }
    }
    co_return addresses.first();
}

} // namespace

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    // A redirect comes back to the caller as an ordinary reply instead of being followed. The next
    // two attributes keep the response out of the cache and its cookies out of the cookie jar.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

void routeThrough(QNetworkAccessManager& manager, const QUrl& url)
{
    manager.setProxy(isPlainHttp(url) ? QNetworkProxy(QNetworkProxy::NoProxy)
                                      : QNetworkProxy(QNetworkProxy::DefaultProxy));
}

QNetworkRequest makeRequest(const QUrl& url, const QHostAddress& address)
{
    QUrl direct = url;
    direct.setHost(address.toString());
    QNetworkRequest request = makeRequest(direct);
    // EncodeUnicode gives the ASCII form of an international name, so toLatin1 loses nothing.
    const QString host = url.host(QUrl::EncodeUnicode);
    // An IPv6 host needs brackets to set it apart from the port: "::1" with port 8080 becomes
    // "[::1]:8080".
    QByteArray hostHeader = host.contains(u':') ? '[' + host.toLatin1() + ']' : host.toLatin1();
    if (url.port() != -1)
        hostHeader += ':' + QByteArray::number(url.port());
    request.setRawHeader("Host", hostHeader);
    request.setPeerVerifyName(host);
    // HTTP/2 would name the address, not the host, as the request's authority.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QCoro::Task<std::expected<QNetworkRequest, LLMError>> checkedRequest(
    QUrl url, QString baseURL, HostLookup::Resolver resolve)
{
    if (!isPlainHttp(url))
        co_return makeRequest(url);
    const QString host = url.host();
    // QHostAddress is null when the text is a name and not an address; an address needs no lookup.
    if (const QHostAddress literal(host); !literal.isNull()) {
        if (literal.isLoopback())
            co_return makeRequest(url);
        co_return std::unexpected(LLMError::insecureURL(baseURL));
    }
    const HostLookup::Addresses addresses = co_await resolve(host);
    if (!addresses || addresses->isEmpty()) {
        co_return std::unexpected(LLMError::fromTransport(
            QNetworkReply::HostNotFoundError, addresses ? QString() : addresses.error()));
    }
    // One address outside loopback refuses the whole name, even if others are loopback.
    for (const QHostAddress& address : *addresses) {
        if (!address.isLoopback())
            co_return std::unexpected(LLMError::insecureURL(baseURL));
    }
    // The probe uses the port the request will use, 80 when the URL names none.
    co_return makeRequest(url, co_await listening(*addresses, quint16(url.port(80))));
}

ReplyTimer::ReplyTimer(QNetworkReply* reply, Timeouts timeouts)
{
    const auto expire = [this, reply] {
        // Set before abort(), which emits finished at once: a handler of that signal can already
        // see the time-out.
        m_timedOut = true;
        m_idle.stop();
        m_total.stop();
        reply->abort();
    };
    m_idle.setSingleShot(true);
    m_total.setSingleShot(true);
    // With the reply as context, the connection ends when the reply is destroyed, so expire cannot
    // run on a dead pointer.
    QObject::connect(&m_idle, &QTimer::timeout, reply, expire);
    QObject::connect(&m_total, &QTimer::timeout, reply, expire);
    const auto progressed = [this] {
        // Signals sent while the reply is being aborted must not start the timer again. start()
        // reuses the interval set below, and m_total is left alone, so steady progress cannot
        // extend the total limit.
        if (!m_timedOut)
            m_idle.start();
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &m_idle, progressed);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_idle, progressed);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_idle, progressed);
    QObject::connect(reply, &QNetworkReply::finished, &m_idle, [this] {
        m_idle.stop();
        m_total.stop();
    });
    m_idle.start(timeouts.idle);
    m_total.start(timeouts.total);
}

} // namespace wendroft::ModelServiceTransport
