/*
 * Turns the settings, messages and tool schemas into a request ready to post. When no address can
 * be made from the base URL, the error is returned and nothing is built. Otherwise the JSON body
 * comes first, then the headers, and one check of the host decides on the extras in both.
 */
#include "AI/Core/ChatRequest.h"

#include "AI/Core/AIModels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace wendroft {

std::expected<ChatRequest, LLMError> ChatRequest::make(
    const AISettings& settings, const QList<LLMMessage>& messages, const QJsonArray& tools)
{
    auto url = AIModels::endpoint(settings.baseURL, QStringLiteral("/chat/completions"));
    if (!url)
        return std::unexpected(url.error());

    // Stays -1 without a user message, so no index matches below. With the roles user, assistant,
    // user, tool the search from the end stops at 2, and only that message is written with true.
    qsizetype lastUser = -1;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].role == LLMMessage::Role::User) {
            lastUser = i;
            break;
        }
    }
    QJsonArray wire;
    for (qsizetype i = 0; i < messages.size(); ++i)
        wire.append(messages[i].json(i == lastUser));

    QJsonObject body {
        { QStringLiteral("model"), settings.model },
        { QStringLiteral("messages"), wire },
        { QStringLiteral("stream"), true },
    };
    if (!tools.isEmpty()) {
        body.insert(QStringLiteral("tools"), tools);
        body.insert(QStringLiteral("tool_choice"), QStringLiteral("auto"));
    }
    // Worked out while url still holds the address, which is moved into the request below.
    const bool defaultService = url->host().contains(QLatin1String(kDefaultServiceHost));
    if (defaultService) {
        body.insert(QStringLiteral("provider"),
            QJsonObject { { QStringLiteral("require_parameters"), true } });
    }

    ChatRequest request;
    request.url = std::move(*url);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.apiKey = settings.apiKey;
    request.headers = {
        { "Content-Type", "application/json" },
        { "Accept", "text/event-stream" },
        { "Authorization", "Bearer " + settings.apiKey.toUtf8() },
    };
    if (defaultService) {
        request.headers.emplaceBack("HTTP-Referer", kProductAddress);
        request.headers.emplaceBack("X-Title", "Wendroft");
    }
    return request;
}

} // namespace wendroft
