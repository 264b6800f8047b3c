/*
 * Runs one completion as a series of attempts over a single prepared request. Settings are checked
 * before anything is sent; after that each failed attempt either ends the call or leads to a wait
 * and another try. Cancellation is looked at after a failed attempt and during the wait.
 */
#include "AI/Core/LLMClient.h"

#include "AI/Core/ChatRequest.h"
#include "AI/Core/KeyScrub.h"

namespace wendroft {
namespace {

// Indexed by the attempt that just failed. There must be one entry fewer than kMaxAttempts,
// because the last attempt is followed by no wait.
constexpr int kRetryDelaySeconds[] = { 3, 8 };

// Service texts are scrubbed where they are read; this catches the key in any other text, such as
// a network layer's description.
LLMError withoutKey(const LLMError& error, const QString& apiKey)
{
    const QString text = KeyScrub::scrubbed(error.text(), apiKey);
    if (text == error.text())
        return error;
    // Errors have no setter for their text, so a scrubbed one is built anew with the same kind
    // and, for Http, the same status.
    switch (error.kind()) {
    case LLMError::Kind::Http:
        return LLMError::http(error.status(), text);
    case LLMError::Kind::Stream:
        return LLMError::stream(text);
    case LLMError::Kind::Network:
        return LLMError::network(text);
    default:
        return error;
    }
}

} // namespace

LLMClient::LLMClient(AISettings settings, LLMClientOptions options)
    : m_settings(std::move(settings))
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager, ModelServiceTransport::LaterDeleter())
{
    // The manager does not follow redirects by itself, so a request is not silently sent on to
    // another address.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<std::expected<LLMResponse, CompletionError>> LLMClient::complete(
    QList<LLMMessage> messages, QJsonArray tools, EventHandler onEvent, CancellationToken cancel)
{
    using Result = std::expected<LLMResponse, CompletionError>;
    // Copies: nothing of the client is touched once the first wait begins.
    const AISettings settings = m_settings;
    const LLMClientOptions options = m_options;
    const std::shared_ptr<QNetworkAccessManager> network = m_network;

    if (settings.apiKey.isEmpty())
        co_return Result(std::unexpect, LLMError::missingAPIKey());
    if (settings.freeOnly && !AISettings::isFreeModel(settings.model))
        co_return Result(std::unexpect, LLMError::paidModelBlocked(settings.model));
    const auto request = ChatRequest::make(settings, messages, tools);
    if (!request)
        co_return Result(std::unexpect, request.error());

    for (int attempt = 0;; ++attempt) {
        // Reset for each attempt and set by its first event. The Retrying event below goes
        // straight to onEvent, so it does not count as shown output.
        bool emitted = false;
        const auto sink = [&emitted, &onEvent](const LLMEvent& event) {
            emitted = true;
            onEvent(event);
        };
        auto outcome = co_await ChatStreamAttempt::run(
            network, *request, settings.baseURL, options.attempt, sink, cancel);
        if (outcome)
            co_return outcome;
        // Cancellation wins over whatever error the attempt ended with, so a cancelled call is not
        // reported as a failure or retried.
        if (cancel.isCancelled() || std::holds_alternative<Cancellation>(outcome.error()))
            co_return Result(std::unexpect, Cancellation());
        const LLMError error = withoutKey(std::get<LLMError>(outcome.error()), settings.apiKey);
        // A repeat would show again what the user has already seen.
        if (!error.isRetryable() || emitted || attempt + 1 >= kMaxAttempts)
            co_return Result(std::unexpect, error);
        // Attempt 0 waits 3 seconds and attempt 1 waits 8; attempt 2 has already returned above,
        // so the index stays in range.
        const int delay = kRetryDelaySeconds[attempt];
        onEvent(LLMEvents::Retrying {
            attempt + 1, delay, error.errorDescription(), error.isServiceBusy() });
        if (!co_await options.wait(std::chrono::seconds(delay), cancel))
            co_return Result(std::unexpect, Cancellation());
    }
}

} // namespace wendroft
