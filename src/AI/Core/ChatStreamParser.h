#pragma once

#include "AI/Core/LLMError.h"
#include "AI/Core/LLMEvent.h"
#include "AI/Core/LLMResponse.h"
#include "AI/Core/ThinkFilter.h"
#include "AI/Core/ToolCallAssembler.h"

#include <QByteArray>
#include <QByteArrayView>

#include <expected>
#include <functional>

namespace wendroft {

// Bounds on what one streamed answer may hold, so that a runaway service cannot exhaust memory.
struct ChatStreamLimits
{
    qsizetype maxLineBytes = 8 * 1024 * 1024;
    qint64 maxTotalBytes = 128 * 1024 * 1024;
};

// Reads the body of a streamed chat completion (server-sent events) as it arrives, in pieces cut
// anywhere, reporting each piece of text, reasoning and each tool name at once and building the
// whole answer. One parser serves one attempt.
class ChatStreamParser
{
public:
    enum class Progress { NeedsMore, Done };
    using EventSink = std::function<void(const LLMEvent&)>;

    // Error texts from the stream are kept free of apiKey.
    ChatStreamParser(EventSink sink, QString apiKey, ChatStreamLimits limits = {});

    // Takes the next bytes of the body. Done once "[DONE]" came: the rest need not be read.
    [[nodiscard]] std::expected<Progress, LLMError> feed(QByteArrayView bytes);
    // The body has ended (or "[DONE]" came): releases what is held and returns the answer.
    [[nodiscard]] std::expected<LLMResponse, LLMError> finish();
    // Whether the service marked the end of its answer, by "[DONE]" or a finish reason. A body
    // that ends without either was cut off.
    bool sawEnd() const { return m_sawDone || m_response.finishReason.has_value(); }

private:
    std::expected<Progress, LLMError> readLine(QByteArrayView line);
    std::expected<Progress, LLMError> readPayload(const QString& payload);
    void readDelta(const QJsonObject& delta);
    void emitParts(const QList<ThinkFilter::Part>& parts);

    EventSink m_sink;
    QString m_apiKey;
    ChatStreamLimits m_limits;
    QByteArray m_pending; // the start of a line whose end has not arrived
    qint64 m_totalBytes = 0;
    bool m_done = false;
    bool m_sawDone = false;
    LLMResponse m_response;
    ThinkFilter m_filter;
    ToolCallAssembler m_calls;
};

} // namespace wendroft
