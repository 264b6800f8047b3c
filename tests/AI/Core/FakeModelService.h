#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

class QTcpSocket;

namespace wendroft {

// A chat-completions service on 127.0.0.1 for tests. Each request gets the next scripted reply
// (404 when none is left); the service records what it received and how each exchange ended.
class FakeModelService : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Reply
    {
        enum class End {
            Complete, // the whole body, then the connection closes
            Drop, // the connection closes before the body is complete
            Hang, // the connection stays open without more data
        };
        int status = 200;
        Headers headers;
        QList<QByteArray> pieces; // body pieces, written one at a time
        std::chrono::milliseconds pause { 0 }; // before each piece after the first
        End end = End::Complete;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        Headers headers; // in the order received
        QByteArray body;
        QByteArray header(const QByteArray& name) const;
    };

    struct Exchange
    {
        qint64 bodyBytesWritten = 0;
        bool closedByClient = false; // the client hung up before the reply was over
        bool over = false;
    };

    FakeModelService();
    ~FakeModelService() override;

    // http://127.0.0.1:<port>/api/v1
    QString baseURL() const;
    void enqueue(Reply reply);
    // Every request for the model list gets this reply from now on, out of turn: tests whose
    // windows ask for the list a varying number of times keep their scripted replies in order.
    void answerModelListWith(Reply reply);
    static Reply stream(QList<QByteArray> pieces);
    static Reply json(int status, const QByteArray& body);
    // An answer streamed in the given text pieces, one event each, then the end of the stream.
    static Reply answer(const QStringList& pieces);
    // An answer that asks for one tool call with the arguments (a JSON object's text).
    static Reply toolCall(const QString& id, const QString& name, const QString& arguments);

    const QList<Request>& requests() const { return m_requests; }
    const QList<Exchange>& exchanges() const { return m_exchanges; }
    // Runs the event loop until the exchange is over (or the time is up); false on time-out.
    bool waitUntilOver(
        qsizetype exchange, std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    struct Connection;

    void accept();
    void read(Connection& connection);
    void respond(Connection& connection);
    void writeNextPiece(Connection& connection);

    QTcpServer m_server;
    std::deque<Reply> m_replies;
    std::optional<Reply> m_modelList;
    QList<Request> m_requests;
    QList<Exchange> m_exchanges;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

} // namespace wendroft
