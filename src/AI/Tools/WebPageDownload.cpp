/*
 * Downloads a page by following redirects itself, one separate request per hop. For each hop `get`
 * checks the URL, resolves the host, checks the addresses found, and passes one of them to
 * `exchange`, which makes the request and collects status, headers and a capped body. A redirect
 * goes back to the top of that loop, so its target passes the same checks. One deadline is shared
 * by the hops. Refusals are returned as `ToolFailure`, network trouble as `SystemFailure`.
 */
#include "AI/Tools/WebPageDownload.h"

#include "AI/Core/ModelServiceTransport.h"
#include "AI/Tools/WebAddressPolicy.h"

#include <QNetworkProxy>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <memory>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) Wendroft";
const QByteArray kAccept
    = "text/html,text/plain,text/markdown,application/xhtml+xml;q=0.9,*/*;q=0.5";

// One request and its answer, before redirects are followed.
struct Exchange
{
    int status = 0;
    QByteArray contentType;
    QByteArray location;
    QByteArray body;
};

std::unexpected<ToolError> refusal(const QString& message)
{
    return std::unexpected(ToolError(ToolFailure { message }));
}

// Names only the target's host; a target without one, such as a "mailto:" link, is called "another
// address".
QString redirectRefusal(const QUrl& target)
{
    const QString host = target.host();
    return u"The page redirects to "_s + (host.isEmpty() ? u"another address"_s : host)
        + u", which can't be fetched (only public http(s) addresses are allowed)."_s;
}

// The request for url sent to address, as a browser would ask for a page.
QNetworkRequest requestAt(const QUrl& url, const QHostAddress& address)
{
    QNetworkRequest request = ModelServiceTransport::makeRequest(url, address);
    request.setRawHeader("User-Agent", kUserAgent);
    request.setRawHeader("Accept", kAccept);
    return request;
}

QCoro::Task<std::expected<Exchange, ToolError>> exchange(QUrl url, QHostAddress address,
    ModelServiceTransport::Timeouts timeouts, CancellationToken cancel)
{
    // A connection of its own, without cookies, cache or proxy, closed when the fetch ends.
    const std::unique_ptr<QNetworkAccessManager, ModelServiceTransport::LaterDeleter> network(
        new QNetworkAccessManager);
    // A proxy would make the onward connection itself, and the address checked by `get` would no
    // longer decide where the request goes.
    network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    const ModelServiceTransport::ReplyHandle reply(network->get(requestAt(url, address)));
    const ModelServiceTransport::ReplyTimer timer(reply.get(), timeouts);
    Exchange result;
    bool full = false;
    bool cancelled = false;
    // Reads no more than the room left: with 1,400,000 bytes held and 200,000 waiting, it takes
    // 100,000. `full` is set before the abort so that the resulting error can be told from a real
    // one.
    const auto take = [&] {
        result.body += reply->read(WebPageDownload::kMaxBytes - result.body.size());
        if (result.body.size() >= WebPageDownload::kMaxBytes && !full) {
            full = true;
            reply->abort();
        }
    };
    // Declared after the variables the handlers capture, so it is destroyed before them and no
    // handler can run on dead locals.
    const QObject handlers; // ends the connections below with this frame
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &handlers, take);
    cancel.onCancel(&handlers, [&] {
        cancelled = true;
        reply->abort();
    });
    // A reply that has already finished won't emit the signal again, and waiting for it would not
    // end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    // Cancelling aborts the reply, which also leaves an error on it, so this flag has to be tested
    // before the reply's error.
    if (cancelled)
        co_return std::unexpected(ToolError(ToolCancellation {}));
    if (timer.hasTimedOut())
        co_return std::unexpected(ToolError(SystemFailure { u"The request timed out."_s }));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            co_return std::unexpected(ToolError(SystemFailure { reply->errorString() }));
        co_return refusal(u"No response from the server."_s);
    }
    result.status = status.toInt();
    const bool success = result.status >= 200 && result.status <= 299;
    // Qt reports HTTP statuses such as 404 as errors too; those go back to `get` with their
    // status. Under a success status an error means a broken transfer, unless the abort at the
    // size limit caused it.
    if (success && !full && reply->error() != QNetworkReply::NoError)
        co_return std::unexpected(ToolError(SystemFailure { reply->errorString() }));
    // Collects bytes still buffered when the reply finished. After the abort at the limit there is
    // nothing more to take.
    if (!full)
        take();
    result.contentType = reply->rawHeader("Content-Type");
    result.location = reply->rawHeader("Location");
    co_return result;
}

} // namespace

WebAccess WebAccess::publicWeb()
{
    WebAccess access;
    access.problem = &WebAddressPolicy::problem;
    access.resolve = &HostLookup::addresses;
    // The port is ignored, so a public address is admitted on any port.
    access.admits = [](const QHostAddress& address, quint16) {
        return !WebAddressPolicy::isPrivate(address);
    };
    return access;
}

QCoro::Task<std::expected<WebPage, ToolError>> WebPageDownload::get(
    QUrl url, WebAccess access, CancellationToken cancel)
{
    // Set once for the whole chain: with 45 seconds in total, a first hop that takes 30 leaves 15
    // for the next.
    const Clock::time_point deadline = Clock::now() + access.totalTimeout;
    for (int hop = 0;; ++hop) {
        if (const std::optional<QString> why = access.problem(url))
            co_return refusal(hop == 0 ? *why : redirectRefusal(url));
        const QString host = url.host(QUrl::EncodeUnicode);
        const WebAccess::Addresses addresses = co_await access.resolve(host);
        // Tested before the lookup's own error, so a cancelled turn is reported as cancelled even
        // if the lookup failed.
        if (cancel.isCancelled())
            co_return std::unexpected(ToolError(ToolCancellation {}));
        if (!addresses)
            co_return std::unexpected(ToolError(SystemFailure { addresses.error() }));
        const quint16 port = quint16(url.port(url.scheme().toLower() == u"https" ? 443 : 80));
        // `all_of` is true for an empty list, hence the separate test. One address that is not
        // admitted refuses the host, even beside public ones.
        const bool admitted = !addresses->isEmpty()
            && std::ranges::all_of(*addresses,
                [&](const QHostAddress& address) { return access.admits(address, port); });
        if (!admitted) {
            co_return refusal(hop == 0
                    ? u"Addresses on this computer or the local network can't be fetched."_s
                    : redirectRefusal(url));
        }

        // A slow lookup can use up the deadline; the lower bound then passes 1 ms rather than zero
        // or a negative time.
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const ModelServiceTransport::Timeouts timeouts { access.idleTimeout,
            std::max(left, std::chrono::milliseconds(1)) };
        // Only the first address is tried; if connecting to it fails, the others are not used.
        const QHostAddress address = addresses->first();
        const auto answer = co_await exchange(url, address, timeouts, cancel);
        if (!answer)
            co_return std::unexpected(answer.error());
        const bool redirect = answer->status >= 300 && answer->status <= 399;
        // A 3xx answer without a Location falls through and is reported as an HTTP error.
        if (redirect && !answer->location.isEmpty()) {
            // Ten redirects are followed and the eleventh is refused, so a chain makes at most
            // eleven requests.
            if (hop == kMaxRedirects)
                co_return refusal(u"The page redirects too many times."_s);
            url = url.resolved(QUrl::fromEncoded(answer->location));
            continue;
        }
        if (answer->status < 200 || answer->status > 299)
            co_return refusal(
                u"The server returned HTTP "_s + QString::number(answer->status) + u'.');
        co_return WebPage { answer->body, answer->contentType };
    }
}

} // namespace wendroft
