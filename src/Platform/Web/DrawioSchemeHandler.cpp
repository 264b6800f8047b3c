#include "Platform/Web/DrawioSchemeHandler.h"

#include "Support/Dispatch.h"
#include "Support/WorkCancellation.h"

#include <QBuffer>
#include <QPointer>
#include <QThread>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace wendroft {
namespace {

SerialQueue& assetQueue()
{
    static SerialQueue queue(QStringLiteral("wendroft.drawing-assets"));
    return queue;
}

std::shared_ptr<const WebAssets> sharedAssets()
{
    // The shared folder lives for the whole run; the pointer only borrows it.
    return std::shared_ptr<const WebAssets>(&WebAssets::shared(), [](const WebAssets*) {});
}

} // namespace

DrawioSchemeHandler::DrawioSchemeHandler(std::shared_ptr<const WebAssets> assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_assets(assets ? std::move(assets) : sharedAssets())
{ }

DrawioSchemeHandler::~DrawioSchemeHandler()
{
    for (const auto& token : std::as_const(m_pending))
        token->cancel();
}

void DrawioSchemeHandler::registerScheme()
{
    const QByteArray name(kScheme.data(), kScheme.size());
    // A process that hosts the drawing editor's plugin may have made it known already.
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed
        | QWebEngineUrlScheme::CorsEnabled | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void DrawioSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const QUrl url = job->requestUrl();
    if (!url.isValid()) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    auto token = std::make_shared<WorkCancellation>();
    m_pending.insert(job, token);
    // The engine deletes a job it no longer wants; that is our stop.
    connect(job, &QObject::destroyed, this, &DrawioSchemeHandler::stop);

    assetQueue().async(
        [assets = m_assets, url, token, handler = QPointer(this), jobPointer = QPointer(job)] {
            if (token->isCancelled())
                return;
            AssetResponse response = WebAssets::response(url, assets->body(url));
            runOnMain([handler, jobPointer, token, response = std::move(response)] {
                if (!handler || !jobPointer)
                    return;
                const auto pending = handler->m_pending.find(jobPointer.data());
                if (pending == handler->m_pending.end() || pending.value() != token)
                    return;
                handler->m_pending.erase(pending);
                if (token->isCancelled())
                    return;
                respond(jobPointer.data(), response);
            });
        });
}

void DrawioSchemeHandler::stop(QObject* job)
{
    if (const auto token = m_pending.take(job))
        token->cancel();
}

void DrawioSchemeHandler::respond(QWebEngineUrlRequestJob* job, const AssetResponse& response)
{
    // The job offers no status line or header fields of its own: a missing asset becomes the
    // engine's "not found", and nothing is cached because the profile keeps no cache on disk.
    if (response.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(response.body);
    body->open(QIODevice::ReadOnly);
    job->reply(response.contentType, body);
}

} // namespace wendroft
