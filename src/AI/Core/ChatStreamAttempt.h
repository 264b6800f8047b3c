#pragma once

#include "AI/Core/CancellationToken.h"
#include "AI/Core/ChatRequest.h"
#include "AI/Core/ChatStreamParser.h"
#include "AI/Core/LLMError.h"
#include "AI/Core/LLMResponse.h"
#include "AI/Core/ModelServiceTransport.h"

#include <QNetworkAccessManager>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <variant>

namespace wendroft {

// Why a completion ended without an answer: the model service failed, or the caller cancelled.
using CompletionError = std::variant<LLMError, Cancellation>;

// One attempt of a streamed completion: sends the request and reads the answer as it arrives,
// reporting events through the sink while it reads. No retries here.
namespace ChatStreamAttempt {

struct Options
{
    ModelServiceTransport::Timeouts timeouts { std::chrono::seconds(120),
        std::chrono::seconds(900) };
    ChatStreamLimits limits;
};

// The body of a failed request is read only up to this many bytes.
constexpr qsizetype kMaxErrorBodyBytes = 16385;

QCoro::Task<std::expected<LLMResponse, CompletionError>> run(
    std::shared_ptr<QNetworkAccessManager> network, ChatRequest request, QString baseURL,
    Options options, ChatStreamParser::EventSink sink, CancellationToken cancel);

} // namespace ChatStreamAttempt

} // namespace wendroft
