/*
 * Runs one streaming attempt against a scripted network and checks when an answer counts as
 * complete. The fake manager hands out a reply that holds the whole body from the start and
 * signals its arrival and its end from the event loop. The attempt turns those bytes into events
 * for the callback and returns either the answer or an error. The cases differ in how the body
 * ends and in how much length was announced.
 */
#include "AI/Core/ChatStreamAttempt.h"

#include "AI/Core/LLMTestSupport.h"
#include "Support/Localization.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// A streamed answer that Qt's HTTP stack reports as finished without an error, as it sometimes
// does when the server closes the connection before the announced length arrived. A real server
// shows this only under heavy load, so the reply is scripted here.
class FinishedReply : public QNetworkReply
{
public:
    FinishedReply(const QNetworkRequest& request, QByteArray body, qint64 announcedLength)
        : m_body(std::move(body))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::PostOperation);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setRawHeader("Content-Type", "text/event-stream");
        // The announced length is independent of the body size, which lets a case claim more bytes
        // than it delivers.
        setHeader(QNetworkRequest::ContentLengthHeader, announcedLength);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // Waiting for the event loop lets the caller receive the reply and connect to it before
        // the signals fire. With this as context, the timer call is dropped if the reply is
        // destroyed first.
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readyRead();
            // Set before the signal, so that slots asking isFinished() see true.
            setFinished(true);
            emit finished();
        });
    }

    void abort() override { }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_body.size() - m_read + QNetworkReply::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Hands out what is left, up to the caller's limit: a 10-byte body read 8 at a time gives
        // 8, then 2, then 0.
        const qint64 count = std::min(maxSize, m_body.size() - m_read);
        std::copy_n(m_body.constData() + m_read, count, data);
        m_read += count;
        return count;
    }

private:
    QByteArray m_body;
    qint64 m_read = 0;
};

class FinishedReplyNetwork : public QNetworkAccessManager
{
public:
    FinishedReplyNetwork(QByteArray body, qint64 announcedLength)
        : m_body(std::move(body))
        , m_announcedLength(announcedLength)
    { }

protected:
    // Whatever the operation or upload data, a new reply starts at the first byte of the same
    // body. It has no parent, so the receiver has to delete it.
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new FinishedReply(request, m_body, m_announcedLength);
    }

private:
    QByteArray m_body;
    qint64 m_announcedLength;
};

TEST(ChatStreamAttempt, BodyThatEndsBeforeTheAnswerWasOverIsCutOff)
{
    struct Case
    {
        const char* name;
        QByteArray end;
        qint64 missingBytes;
        bool answered;
    };
    // The blank line ends a server-sent event. It sits in an ordinary literal because a raw string
    // would keep the backslashes as text.
    const QByteArray text = R"(data: {"choices":[{"delta":{"content":"Hi"}}]})"
                            "\n\n";
    const QByteArray finished = R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})"
                                "\n\n";
    // Either end marker is enough by itself. Without one the answer is cut off, even when all
    // announced bytes arrived, as in the third case; the fourth also announces 1000 bytes too
    // many.
    const Case cases[] = {
        { "EndedByDone", "data: [DONE]\n\n", 0, true },
        { "EndedByAFinishReason", finished, 0, true },
        { "WholeBodyWithoutAnEnd", "", 0, false },
        { "CutShort", "", 1000, false },
    };
    const QString baseURL = QStringLiteral("https://model.invalid/api/v1");
    const ChatRequest request { QUrl(baseURL + QStringLiteral("/chat/completions")), {}, "{}", {} };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray body = text + c.end;
        const auto network
            = std::make_shared<FinishedReplyNetwork>(body, body.size() + c.missingBytes);
        QList<LLMEvent> events;
        // waitFor runs the event loop until the task ends, so the reply's timer can fire and the
        // captured list outlives the callback's use.
        const auto outcome = QCoro::waitFor(ChatStreamAttempt::run(
            network, request, baseURL, {}, [&](const LLMEvent& event) { events.append(event); },
            CancellationToken()));
        // What arrived is shown either way.
        EXPECT_EQ(events, QList<LLMEvent> { LLMEvents::Text { QStringLiteral("Hi") } });
        if (c.answered) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->content, QStringLiteral("Hi"));
        } else {
            ASSERT_FALSE(outcome);
            // The error is a variant, and std::get throws if it holds something other than an
            // LLMError, which fails the test.
            EXPECT_EQ(std::get<LLMError>(outcome.error()),
                LLMError::network(L(QStringLiteral("ai.error.cutOff"))));
        }
    }
}

} // namespace
} // namespace wendroft
