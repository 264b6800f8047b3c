#include "AI/Core/ModelServiceTransport.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPromise>

#include <QCoro/QCoroFuture>

namespace wendroft::ModelServiceTransport {
namespace {

bool isPlainHttp(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

QCoro::Task<QHostInfo> lookUp(QString host)
{
    QPromise<QHostInfo> promise;
    QFuture<QHostInfo> future = promise.future();
    promise.start();
    QObject context;
    QHostInfo::lookupHost(host, &context, [&promise](const QHostInfo& info) {
        promise.addResult(info);
        promise.finish();
    });
    co_return co_await future;
}

} // namespace

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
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

QCoro::Task<std::expected<void, LLMError>> checkPeer(QUrl url, QString baseURL)
{
    if (!isPlainHttp(url))
        co_return std::expected<void, LLMError>();
    const QString host = url.host();
    if (const QHostAddress literal(host); !literal.isNull()) {
        if (literal.isLoopback())
            co_return std::expected<void, LLMError>();
        co_return std::unexpected(LLMError::insecureURL(baseURL));
    }
    const QHostInfo info = co_await lookUp(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        co_return std::unexpected(
            LLMError::fromTransport(QNetworkReply::HostNotFoundError, info.errorString()));
    }
    for (const QHostAddress& address : info.addresses()) {
        if (!address.isLoopback())
            co_return std::unexpected(LLMError::insecureURL(baseURL));
    }
    co_return std::expected<void, LLMError>();
}

ReplyTimer::ReplyTimer(QNetworkReply* reply, Timeouts timeouts)
{
    const auto expire = [this, reply] {
        m_timedOut = true;
        m_idle.stop();
        m_total.stop();
        reply->abort();
    };
    m_idle.setSingleShot(true);
    m_total.setSingleShot(true);
    QObject::connect(&m_idle, &QTimer::timeout, reply, expire);
    QObject::connect(&m_total, &QTimer::timeout, reply, expire);
    const auto progressed = [this] {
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
