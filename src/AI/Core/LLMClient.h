#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/CancellationToken.h"
#include "AI/Core/ChatStreamAttempt.h"
#include "AI/Core/LLMEvent.h"
#include "AI/Core/LLMMessage.h"
#include "AI/Core/LLMResponse.h"

#include <QJsonArray>
#include <QList>
#include <QNetworkAccessManager>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

namespace wendroft {

// Time-outs, limits and the wait between attempts; tests shorten them.
struct LLMClientOptions
{
    // Waits between attempts; true when the delay ran out, false when cancelled first.
    using RetryWait
        = std::function<QCoro::Task<bool>(std::chrono::milliseconds, CancellationToken)>;

    ChatStreamAttempt::Options attempt;
    RetryWait wait = waitUnlessCancelled;
};

// The assistant's connection to the chat-completions model service: one streamed completion per
// step of a turn, with up to two more attempts while nothing has been shown. Main thread only; a
// running completion keeps what it needs, so the client may go away while one runs.
class LLMClient
{
public:
    using EventHandler = std::function<void(const LLMEvent&)>;

    explicit LLMClient(AISettings settings, LLMClientOptions options = {});

    const AISettings& settings() const { return m_settings; }
    // Read when a completion starts; the session replaces them at each turn and each retry.
    void setSettings(AISettings settings) { m_settings = std::move(settings); }

    // Streams one answer for the history, reporting events on the main thread while it arrives.
    QCoro::Task<std::expected<LLMResponse, CompletionError>> complete(QList<LLMMessage> messages,
        QJsonArray tools, EventHandler onEvent, CancellationToken cancel);

private:
    static constexpr int kMaxAttempts = 3;

    AISettings m_settings;
    LLMClientOptions m_options;
    std::shared_ptr<QNetworkAccessManager> m_network;
};

} // namespace wendroft
