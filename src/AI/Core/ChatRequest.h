#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/LLMError.h"
#include "AI/Core/LLMMessage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QUrl>

#include <expected>
#include <utility>

namespace wendroft {

// The streamed chat-completion request that every step of the assistant sends, as plain data.
struct ChatRequest
{
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order they are sent
    QByteArray body; // compact JSON
    QString apiKey; // the key the headers carry, to be kept out of every error text

    // The default service, which gets provider routing and the program's identity headers.
    static constexpr auto kDefaultServiceHost = "openrouter.ai";
    static constexpr auto kProductAddress = "https://wendroft.app";

    // Only the last user message carries its editor context; the tool schemas pass untouched.
    [[nodiscard]] static std::expected<ChatRequest, LLMError> make(
        const AISettings& settings, const QList<LLMMessage>& messages, const QJsonArray& tools);
};

} // namespace wendroft
