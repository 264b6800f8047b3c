/*
 * Fetches one web address into memory within a byte limit and answers once through a completion.
 * The object owns its network session and deletes itself after the answer. A refused redirect, a
 * bad status, too much data or the deadline merely aborts the reply; its finished signal then
 * leads to the one place where the result is decided.
 */
#include "Editor/Layout/ImageDownload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace wendroft {

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

void ImageDownload::start(
    const QUrl& url, qint64 limit, Timeouts timeouts, QObject* parent, Completion completion)
{
    auto* download = new ImageDownload(limit, std::move(completion), parent);
    download->begin(url, timeouts);
}

ImageDownload::ImageDownload(qint64 limit, Completion completion, QObject* parent)
    : QObject(parent)
    , m_limit(limit)
    , m_completion(std::move(completion))
    , m_session(new QNetworkAccessManager(this))
{
    m_deadline.setSingleShot(true);
}

void ImageDownload::begin(const QUrl& url, Timeouts timeouts)
{
    QNetworkRequest request(url);
    // This time-out starts over whenever data arrives; the deadline does not, so it also ends a
    // download that only trickles.
    request.setTransferTimeout(int(timeouts.request.count()));
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    m_reply = m_session->get(request);
    // Under the user-verified policy the reply waits at each redirect until redirectAllowed is
    // emitted.
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // A page must not turn an image address into a local file or another scheme.
        if (isWebScheme(target))
            emit m_reply->redirectAllowed();
        else
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &ImageDownload::checkHeaders);
    connect(m_reply, &QNetworkReply::readyRead, this, &ImageDownload::receive);
    connect(m_reply, &QNetworkReply::finished, this, &ImageDownload::finish);
    connect(&m_deadline, &QTimer::timeout, m_reply, &QNetworkReply::abort);
    m_deadline.start(timeouts.resource);
}

bool ImageDownload::isAcceptedStatus() const
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status <= 299;
}

void ImageDownload::checkHeaders()
{
    // Headers of a redirect come first; the answer that carries the body is judged.
    if (!isAcceptedStatus())
        return;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Saves a transfer that is bound to fail. The length may be absent, so receive counts the
    // bytes regardless.
    if (length.isValid() && length.toLongLong() > m_limit)
        m_reply->abort();
}

void ImageDownload::receive()
{
    if (!isAcceptedStatus()) {
        m_reply->abort();
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    // Compares with the room left: with a limit of 100 and 90 stored, 10 more bytes fit and 11
    // abort.
    if (m_limit - m_data.size() < chunk.size()) {
        m_reply->abort();
        return;
    }
    m_data += chunk;
}

void ImageDownload::finish()
{
    m_deadline.stop();
    std::optional<QByteArray> body;
    // An aborted reply reports an error, so a partial body is never handed on.
    if (m_reply->error() == QNetworkReply::NoError && isAcceptedStatus()) {
        // Bytes that arrived since the last readyRead are still waiting in the reply and count
        // against the limit too.
        const QByteArray rest = m_reply->readAll();
        if (m_limit - m_data.size() >= rest.size())
            body = m_data + rest;
    }
    const Completion completion = std::move(m_completion);
    m_reply->deleteLater();
    // Deletion waits for the event loop, so the object still exists while the completion runs.
    deleteLater();
    completion(std::move(body));
}

} // namespace wendroft
