#include "AI/Core/ChatStreamAttempt.h"

#include "AI/Core/LLMTestSupport.h"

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
        setHeader(QNetworkRequest::ContentLengthHeader, announcedLength);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        QTimer::singleShot(0, this, [this] {
            emit metaDataChanged();
            emit readyRead();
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
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        return new FinishedReply(request, m_body, m_announcedLength);
    }

private:
    QByteArray m_body;
    qint64 m_announcedLength;
};

TEST(ChatStreamAttempt, BodyShorterThanAnnouncedIsALostConnection)
{
    struct Case
    {
        const char* name;
        qint64 missingBytes;
        bool answered;
    };
    const Case cases[] = {
        { "WholeBodyWithoutDone", 0, true },
        { "CutShort", 1000, false },
    };
    const QByteArray body = R"(data: {"choices":[{"delta":{"content":"Hi"}}]})"
                            "\n\n";
    const QString baseURL = QStringLiteral("https://model.invalid/api/v1");
    const ChatRequest request { QUrl(baseURL + QStringLiteral("/chat/completions")), {}, "{}", {} };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto network
            = std::make_shared<FinishedReplyNetwork>(body, body.size() + c.missingBytes);
        const auto outcome = QCoro::waitFor(ChatStreamAttempt::run(
            network, request, baseURL, {}, [](const LLMEvent&) {}, CancellationToken()));
        if (c.answered) {
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->content, QStringLiteral("Hi"));
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(std::get<LLMError>(outcome.error()),
                LLMError::fromTransport(QNetworkReply::RemoteHostClosedError, {}));
        }
    }
}

} // namespace
} // namespace wendroft
