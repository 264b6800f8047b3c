/*
 * Builds request URLs for the model service and turns its model list into a filtered, sorted one.
 * fetch() gets its URL from endpoint(), awaits the transport's check, downloads the body within
 * size and time limits and hands it to parseModelList(). There modelFrom() drops unsuitable
 * entries before the rest are sorted. Failures travel back as values, and the first one ends the
 * fetch.
 */
#include "AI/Core/AIModels.h"

#include "AI/Core/AISettings.h"
#include "AI/Core/JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace wendroft::AIModels {
namespace {

const QString kFreeRouter = QString::fromLatin1(AISettings::kDefaultModel);

// Expects a lower-case host. The dot in the suffix matters: "app.localhost" is local,
// "mylocalhost" is not.
bool isLocalHost(const QString& host)
{
    return host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("[::1]");
}

// A string array member that exists but lacks the wanted entry; any other shape keeps the model.
bool listsWithout(const QJsonValue& member, const QString& wanted)
{
    return JsonValues::isArrayOfStrings(member) && !member.toArray().contains(QJsonValue(wanted));
}

std::optional<AIModelInfo> modelFrom(const QJsonObject& entry, ModelFilter filter)
{
    const QJsonValue id = entry.value(QLatin1String("id"));
    if (!id.isString())
        return std::nullopt;
    AIModelInfo model;
    model.id = id.toString();
    // The free router needs its own test, as its id "openrouter/free" does not end in ":free".
    if (filter == ModelFilter::FreeOnly && model.id != kFreeRouter
        && !model.id.endsWith(QLatin1String(":free")))
        return std::nullopt;
    if (listsWithout(entry.value(QLatin1String("supported_parameters")), QStringLiteral("tools")))
        return std::nullopt;
    const QJsonValue architecture = entry.value(QLatin1String("architecture"));
    if (architecture.isObject()
        && listsWithout(architecture.toObject().value(QLatin1String("output_modalities")),
            QStringLiteral("text"))) {
        return std::nullopt;
    }
    const QJsonValue name = entry.value(QLatin1String("name"));
    model.name = name.isString() ? name.toString() : model.id;
    model.contextLength = JsonValues::integer(entry.value(QLatin1String("context_length")));
    return model;
}

// Names compare by Unicode scalar values of their composed form: no locale, case-sensitive.
QList<uint> sortKey(const QString& name)
{
    // An "é" stored as one character or as "e" plus an accent gives the same key. Comparing UTF-16
    // units instead would put characters beyond U+FFFF before some below it.
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

std::expected<QUrl, LLMError> endpoint(const QString& baseURL, const QString& path)
{
    const QUrl url(trimmingSlash(baseURL) + path, QUrl::StrictMode);
    if (!url.isValid())
        return std::unexpected(LLMError::invalidURL(baseURL));
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // Catches text that parses but names no server: in "localhost:8080" the part before the colon
    // is taken as the scheme, leaving the host empty.
    if (scheme.isEmpty() || host.isEmpty())
        return std::unexpected(LLMError::invalidURL(baseURL));
    if (scheme == QLatin1String("https"))
        return url;
    if (scheme == QLatin1String("http")) {
        if (isLocalHost(host))
            return url;
        return std::unexpected(LLMError::insecureURL(baseURL));
    }
    return std::unexpected(LLMError::invalidURL(baseURL));
}

std::expected<QList<AIModelInfo>, QJsonParseError> parseModelList(
    const QByteArray& body, ModelFilter filter)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error);
    // Only text that is not JSON is an error; JSON of another shape, such as a top-level array,
    // gives an empty list.
    const QJsonValue data = document.object().value(QLatin1String("data"));
    if (!JsonValues::isArrayOfObjects(data))
        return QList<AIModelInfo>();

    // Holds the key beside its model so that it is computed once, not at every comparison.
    struct Keyed
    {
        AIModelInfo model;
        QList<uint> key;
    };
    QList<Keyed> kept;
    for (const QJsonValue& entry : data.toArray()) {
        if (auto model = modelFrom(entry.toObject(), filter))
            kept.append({ *model, sortKey(model->name) });
    }
    // Stable, so models with equal names keep the service's order. Case counts: "Zeta" comes
    // before "alpha", since Z is 90 and a is 97.
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) {
        const bool aFirst = a.model.id == kFreeRouter;
        const bool bFirst = b.model.id == kFreeRouter;
        if (aFirst != bFirst)
            return aFirst;
        // Two router entries must compare as equal, or the ordering would contradict itself and
        // break the sort.
        if (aFirst)
            return false;
        return a.key < b.key;
    });
    QList<AIModelInfo> models;
    models.reserve(kept.size());
    for (Keyed& entry : kept)
        models.append(std::move(entry.model));
    return models;
}

// The parameters are taken by value because the coroutine outlives the call; references could
// dangle once it suspends.
QCoro::Task<std::expected<QList<AIModelInfo>, ModelListError>> fetch(
    QString baseURL, QString apiKey, ModelFilter filter, FetchLimits limits)
{
    using Result = std::expected<QList<AIModelInfo>, ModelListError>;
    const auto url = endpoint(baseURL, QStringLiteral("/models"));
    if (!url)
        co_return Result(std::unexpect, url.error());
    auto checked = co_await ModelServiceTransport::checkedRequest(*url, baseURL);
    if (!checked)
        co_return Result(std::unexpect, checked.error());

    // A connection of its own, closed when the fetch ends.
    const std::unique_ptr<QNetworkAccessManager, ModelServiceTransport::LaterDeleter> network(
        new QNetworkAccessManager);
    ModelServiceTransport::routeThrough(*network, *url);
    QNetworkRequest request = std::move(*checked);
    if (!apiKey.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    // Locals are destroyed in reverse order, so the reply goes after the timer and handlers that
    // depend on it but before its manager.
    const ModelServiceTransport::ReplyHandle reply(network->get(request));
    const ModelServiceTransport::ReplyTimer timer(reply.get(), limits.timeouts);
    bool tooLarge = false;
    const QObject handlers; // ends the connection below with this frame
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &handlers,
        [&tooLarge, &reply, &limits](qint64 received, qint64) {
            if (received > limits.maxBodyBytes && !tooLarge) {
                // Set before abort(), which makes the reply finish: the code after the wait must
                // already see the flag.
                tooLarge = true;
                reply->abort();
            }
        });
    // A reply that has already finished will not signal again, and waiting for it would never end.
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);

    // Size and time limits are checked first, because an aborted reply would otherwise be reported
    // as a mere cancelled operation.
    if (tooLarge)
        co_return Result(std::unexpect, LLMError::responseTooLarge());
    if (timer.hasTimedOut()) {
        co_return Result(std::unexpect,
            LLMError::fromTransport(QNetworkReply::TimeoutError, reply->errorString()));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Comes before the general error check, since Qt also sets an error for statuses such as 401
    // and the number says more. Without an HTTP answer the attribute is invalid.
    if (status.isValid() && status.toInt() != 200)
        co_return Result(std::unexpect, LLMError::http(status.toInt(), QString()));
    // Still needed after a 200, as the connection can drop midway through the body.
    if (reply->error() != QNetworkReply::NoError) {
        co_return Result(
            std::unexpect, LLMError::fromTransport(reply->error(), reply->errorString()));
    }
    auto models = parseModelList(reply->readAll(), filter);
    if (!models)
        co_return Result(std::unexpect, models.error());
    co_return Result(std::move(*models));
}

} // namespace wendroft::AIModels
