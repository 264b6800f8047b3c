#include "AI/Core/ChatStreamAttempt.h"

#include "AI/Core/ServiceErrorMessage.h"
#include "Support/Localization.h"

#include <QCoro/QCoroSignal>

namespace wendroft::ChatStreamAttempt {
namespace {

using Outcome = std::expected<LLMResponse, CompletionError>;

Outcome failure(LLMError error)
{
    return Outcome(std::unexpect, std::move(error));
}

LLMError cutOff()
{
    return LLMError::network(L(QStringLiteral("ai.error.cutOff")));
}

// Reads one reply as it arrives: the status first, then either the event stream or the start of
// an error body. Runs inside the reply's signals; stop() ends the attempt early.
class ReplyReader
{
public:
    ReplyReader(QNetworkReply* reply, const QString& apiKey,
        const ChatStreamParser::EventSink& sink, ChatStreamLimits limits)
        : m_reply(reply)
        , m_apiKey(apiKey)
        , m_parser(
              [this, sink](const LLMEvent& event) {
                  if (!m_outcome)
                      sink(event);
              },
              apiKey, limits)
    { }

    void readAvailable();
    // Closes the connection; whatever arrives later is ignored.
    void stop(Outcome outcome);
    // The attempt's result once the reply has finished.
    Outcome conclude(const ModelServiceTransport::ReplyTimer& timer);

private:
    enum class Phase { Head, Stream, ErrorBody };

    void readHead();
    bool isCutShort() const;

    QNetworkReply* m_reply;
    QString m_apiKey;
    Phase m_phase = Phase::Head;
    int m_status = 0;
    qint64 m_streamBytes = 0;
    QByteArray m_errorBody;
    ChatStreamParser m_parser;
    std::optional<Outcome> m_outcome;
};

void ReplyReader::stop(Outcome outcome)
{
    if (m_outcome)
        return;
    m_outcome = std::move(outcome);
    m_reply->abort();
}

void ReplyReader::readHead()
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_status = status.toInt();
    m_phase = m_status == 200 ? Phase::Stream : Phase::ErrorBody;
}

void ReplyReader::readAvailable()
{
    if (m_outcome)
        return;
    if (m_phase == Phase::Head)
        readHead();
    switch (m_phase) {
    case Phase::Head:
        return;
    case Phase::ErrorBody:
        m_errorBody += m_reply->read(kMaxErrorBodyBytes - m_errorBody.size());
        if (m_errorBody.size() >= kMaxErrorBodyBytes)
            stop(failure(
                LLMError::http(m_status, ServiceErrorMessage::fromBody(m_errorBody, m_apiKey))));
        return;
    case Phase::Stream: {
        const QByteArray bytes = m_reply->readAll();
        m_streamBytes += bytes.size();
        const auto progress = m_parser.feed(bytes);
        if (!progress) {
            stop(failure(progress.error()));
        } else if (*progress == ChatStreamParser::Progress::Done) {
            auto response = m_parser.finish();
            stop(response ? Outcome(std::move(*response)) : failure(response.error()));
        }
        return;
    }
    }
}

// When the peer closes the connection early, Qt sometimes finishes the reply without an error, as
// if the body were complete. Less than the announced length means the connection was lost. A
// compressed body is counted after decoding, so its length cannot be compared.
bool ReplyReader::isCutShort() const
{
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || m_reply->hasRawHeader("Content-Encoding"))
        return false;
    return m_streamBytes < length.toLongLong();
}

Outcome ReplyReader::conclude(const ModelServiceTransport::ReplyTimer& timer)
{
    if (m_outcome)
        return *m_outcome;
    if (timer.hasTimedOut())
        return failure(LLMError::network(L(QStringLiteral("ai.error.timeout"))));
    readAvailable();
    if (m_outcome)
        return *m_outcome;
    switch (m_phase) {
    case Phase::Head:
        if (m_reply->error() != QNetworkReply::NoError)
            return failure(LLMError::fromTransport(m_reply->error(), m_reply->errorString()));
        return failure(LLMError::network(L(QStringLiteral("ai.error.noResponse"))));
    case Phase::ErrorBody:
        return failure(
            LLMError::http(m_status, ServiceErrorMessage::fromBody(m_errorBody, m_apiKey)));
    case Phase::Stream:
        break;
    }
    // Once the answer streams, a connection that ends early cuts it off.
    if (m_reply->error() == QNetworkReply::RemoteHostClosedError || isCutShort())
        return failure(cutOff());
    if (m_reply->error() != QNetworkReply::NoError)
        return failure(LLMError::fromTransport(m_reply->error(), m_reply->errorString()));
    auto response = m_parser.finish();
    if (!response)
        return failure(response.error());
    // The connection closed before the service said the answer was over.
    if (!m_parser.sawEnd())
        return failure(cutOff());
    return Outcome(std::move(*response));
}

} // namespace

QCoro::Task<std::expected<LLMResponse, CompletionError>> run(
    std::shared_ptr<QNetworkAccessManager> network, ChatRequest request, QString baseURL,
    Options options, ChatStreamParser::EventSink sink, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return Outcome(std::unexpect, Cancellation());
    auto checked = co_await ModelServiceTransport::checkedRequest(request.url, baseURL);
    if (!checked)
        co_return failure(checked.error());
    if (cancel.isCancelled())
        co_return Outcome(std::unexpect, Cancellation());

    ModelServiceTransport::routeThrough(*network, request.url);
    QNetworkRequest wire = std::move(*checked);
    for (const auto& [name, value] : request.headers)
        wire.setRawHeader(name, value);
    const ModelServiceTransport::ReplyHandle reply(network->post(wire, request.body));
    const ModelServiceTransport::ReplyTimer timer(reply.get(), options.timeouts);
    ReplyReader reader(reply.get(), request.apiKey, sink, options.limits);
    // Context of every handler below: they end with this frame, before the reply is deleted.
    const QObject handlers;
    QObject::connect(
        reply.get(), &QNetworkReply::readyRead, &handlers, [&reader] { reader.readAvailable(); });
    cancel.onCancel(&handlers, [&reader] { reader.stop(Outcome(std::unexpect, Cancellation())); });

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    co_return reader.conclude(timer);
}

} // namespace wendroft::ChatStreamAttempt
