/*
 * Turns the bytes of an event stream into events for the sink and one collected response. Bytes go
 * from feed() through readLine() and readPayload() to readDelta(), however the network splits
 * them. Text and reasoning reach the response and the sink together, while tool calls gather in
 * m_calls until finish(). The caller feeds until Done, an error or the end of the input; after
 * Done or a plain end, finish() hands over the response.
 */
#include "AI/Core/ChatStreamParser.h"

#include "AI/Core/JsonValues.h"
#include "AI/Core/ServiceErrorMessage.h"
#include "AI/Core/UnicodeText.h"
#include "Markdown/LineText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wendroft {
ChatStreamParser::ChatStreamParser(EventSink sink, QString apiKey, ChatStreamLimits limits)
    : m_sink(std::move(sink))
    , m_apiKey(std::move(apiKey))
    , m_limits(limits)
{ }

std::expected<ChatStreamParser::Progress, LLMError> ChatStreamParser::feed(QByteArrayView bytes)
{
    if (m_done)
        return Progress::Done;
    m_totalBytes += bytes.size();
    if (m_totalBytes > m_limits.maxTotalBytes)
        return std::unexpected(LLMError::responseTooLarge());

    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r')
            continue;
        // A line ends at LF, CR or CR LF; the empty line between CR and LF is skipped anyway.
        const QByteArrayView tail = bytes.sliced(lineStart, i - lineStart);
        lineStart = i + 1;
        // Checked before joining, so an overlong line is never put together. With a limit of 10, 6
        // held bytes and a tail of 5 are refused.
        if (m_pending.size() + tail.size() > m_limits.maxLineBytes)
            return std::unexpected(LLMError::responseTooLarge());
        std::expected<Progress, LLMError> progress;
        if (m_pending.isEmpty()) {
            progress = readLine(tail);
        } else {
            // The line began in an earlier call: a held "da" and the tail "ta: [DONE]" make one
            // whole line. The exchange empties m_pending for the next one.
            m_pending += tail;
            progress = readLine(std::exchange(m_pending, QByteArray()));
        }
        // Whatever follows [DONE] in the same bytes is dropped.
        if (!progress || *progress == Progress::Done)
            return progress;
    }
    m_pending += bytes.sliced(lineStart);
    if (m_pending.size() > m_limits.maxLineBytes)
        return std::unexpected(LLMError::responseTooLarge());
    return Progress::NeedsMore;
}

std::expected<LLMResponse, LLMError> ChatStreamParser::finish()
{
    // The input may end without a line break, which leaves the last line here. It is read before
    // the filter and m_calls are finished, as it may still add to both.
    if (!m_done && !m_pending.isEmpty()) {
        if (auto progress = readLine(std::exchange(m_pending, QByteArray())); !progress)
            return std::unexpected(progress.error());
    }
    m_done = true;
    if (auto held = m_filter.finish())
        emitParts({ *held });
    m_response.toolCalls = m_calls.finish();
    return m_response;
}

std::expected<ChatStreamParser::Progress, LLMError> ChatStreamParser::readLine(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.startsWith(':'))
        return Progress::NeedsMore;
    // Decoded only as a whole line, so a multi-byte character split between two calls stays
    // intact.
    const QString line = QString::fromUtf8(bytes);
    if (line.startsWith(QLatin1String("data:")))
        return readPayload(trimmedLine(QStringView(line).sliced(5)).toString());
    // JSON without the prefix is read as well, so an error object sent as a bare line still ends
    // the stream with its message.
    if (line.startsWith(QLatin1Char('{')))
        return readPayload(line);
    return Progress::NeedsMore;
}

std::expected<ChatStreamParser::Progress, LLMError> ChatStreamParser::readPayload(
    const QString& payload)
{
    if (payload == QLatin1String("[DONE]")) {
        m_done = true;
        // Unlike m_done, which finish() sets too, this records that the service itself ended the
        // stream.
        m_sawDone = true;
        return Progress::Done;
    }
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    if (!document.isObject())
        return Progress::NeedsMore;
    const QJsonObject object = document.object();

    if (const QJsonValue error = object.value(QLatin1String("error")); error.isObject())
        return std::unexpected(
            LLMError::stream(ServiceErrorMessage::fromObject(error.toObject(), m_apiKey)));
    // Read before the choices, because an object with usage figures and an empty choices list goes
    // no further than that check.
    if (const QJsonValue usage = object.value(QLatin1String("usage")); usage.isObject()) {
        const QJsonObject figures = usage.toObject();
        if (const auto prompt = JsonValues::integer(figures.value(QLatin1String("prompt_tokens"))))
            m_response.promptTokens = prompt;
        if (const auto completion
            = JsonValues::integer(figures.value(QLatin1String("completion_tokens"))))
            m_response.completionTokens = completion;
    }
    const QJsonValue choices = object.value(QLatin1String("choices"));
    if (!JsonValues::isArrayOfObjects(choices) || choices.toArray().isEmpty())
        return Progress::NeedsMore;
    const QJsonObject choice = choices.toArray().first().toObject();
    // A null or missing reason leaves the one found earlier in place.
    if (const QJsonValue reason = choice.value(QLatin1String("finish_reason")); reason.isString())
        m_response.finishReason = reason.toString();
    if (const QJsonValue delta = choice.value(QLatin1String("delta")); delta.isObject())
        readDelta(delta.toObject());
    return Progress::NeedsMore;
}

void ChatStreamParser::readDelta(const QJsonObject& delta)
{
    if (const QJsonValue content = delta.value(QLatin1String("content"));
        content.isString() && !content.toString().isEmpty()) {
        emitParts(m_filter.feed(content.toString()));
    }
    QJsonValue reasoning = delta.value(QLatin1String("reasoning"));
    // The second field name counts only when the first holds no string, so text sent under both is
    // not taken twice.
    if (!reasoning.isString())
        reasoning = delta.value(QLatin1String("reasoning_content"));
    // Already marked as reasoning by its field, so it bypasses the filter that splits the content.
    if (reasoning.isString() && !reasoning.toString().isEmpty())
        emitParts({ { true, reasoning.toString() } });
    if (const QJsonValue calls = delta.value(QLatin1String("tool_calls"));
        JsonValues::isArrayOfObjects(calls)) {
        for (const QJsonValue& fragment : calls.toArray()) {
            // The sink hears of a call only when add() returns a name; other fragments are just
            // collected.
            if (auto name = m_calls.add(fragment.toObject()))
                m_sink(LLMEvents::ToolCall { *name });
        }
    }
}

void ChatStreamParser::emitParts(const QList<ThinkFilter::Part>& parts)
{
    for (const ThinkFilter::Part& part : parts) {
        if (part.text.isEmpty())
            continue;
        if (part.isReasoning) {
            m_response.reasoning += part.text;
            m_sink(LLMEvents::Reasoning { part.text });
        } else {
            m_response.content += part.text;
            m_sink(LLMEvents::Text { part.text });
        }
    }
}

} // namespace wendroft
