/*
 * A small scripted HTTP server runs on the test's own event loop and answers one request per
 * connection. accept() makes a record for each socket, read() collects bytes until the request is
 * complete, respond() picks the reply and sends the head, and writeNextPiece() sends the body,
 * paced by a timer if the reply has a pause. Each request and its exchange are appended in the
 * same call, so both lists share their indexes. Nothing moves unless the event loop runs, which
 * waitUntilOver() takes care of.
 */
#include "AI/Core/FakeModelService.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

namespace wendroft {

// The signal handlers hold references to this record, so it lives on the heap and stays until the
// service is destroyed.
struct FakeModelService::Connection
{
    QTcpSocket* socket = nullptr;
    QByteArray received;
    bool answered = false;
    Reply reply;
    qsizetype nextPiece = 0;
    // An index and not a pointer, because the list of exchanges may move its elements as it grows.
    // It is -1 until a complete request has been answered.
    qsizetype exchange = -1;
    QTimer pause;
};

// Names are compared without regard to case, as HTTP requires, and the first match wins. A missing
// header and one with an empty value both give an empty result.
QByteArray FakeModelService::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Port 0 lets the system choose a free port, so services in parallel tests do not collide;
// baseURL() reads the chosen number back.
FakeModelService::FakeModelService()
{
    // Loopback only: nothing outside this machine can reach the tests' service.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FakeModelService::accept);
}

FakeModelService::~FakeModelService()
{
    // Sockets outlive the records their handlers write to; cut them loose first.
    for (const auto& connection : m_connections) {
        // This has to come before abort(), which can emit disconnected at once and would run the
        // handler in the middle of the destruction.
        connection->socket->disconnect(this);
        connection->socket->abort();
    }
}

QString FakeModelService::baseURL() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_server.serverPort());
}

void FakeModelService::enqueue(Reply reply)
{
    m_replies.push_back(std::move(reply));
}

FakeModelService::Reply FakeModelService::stream(QList<QByteArray> pieces)
{
    Reply reply;
    reply.headers = { { "Content-Type", "text/event-stream" } };
    reply.pieces = std::move(pieces);
    return reply;
}

// The body is a single piece, so a pause set on this reply has no effect.
FakeModelService::Reply FakeModelService::json(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "application/json" } };
    reply.pieces = { body };
    return reply;
}

namespace {

QByteArray streamEvent(const QJsonObject& delta, const char* finishReason = nullptr)
{
    QJsonObject choice { { QStringLiteral("delta"), delta } };
    // Without a reason the key is left out altogether, not sent as null. The blank line at the end
    // closes the event.
    if (finishReason)
        choice.insert(QStringLiteral("finish_reason"), QString::fromUtf8(finishReason));
    const QJsonObject chunk { { QStringLiteral("choices"), QJsonArray { choice } } };
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

} // namespace

// For "Hel" and "lo" the reply has three pieces: the first text, the second with the finish reason
// "stop", and the end marker. An empty list gives the end marker alone, without a finish reason.
FakeModelService::Reply FakeModelService::answer(const QStringList& pieces)
{
    QList<QByteArray> events;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        events.append(streamEvent({ { QStringLiteral("content"), pieces[i] } },
            i == pieces.size() - 1 ? "stop" : nullptr));
    }
    events.append("data: [DONE]\n\n");
    return stream(events);
}

FakeModelService::Reply FakeModelService::toolCall(
    const QString& id, const QString& name, const QString& arguments)
{
    // The arguments are inserted as a string, not as an object, so their quotes are escaped in the
    // JSON and the client has to parse them a second time.
    const QJsonObject call { { QStringLiteral("index"), 0 }, { QStringLiteral("id"), id },
        { QStringLiteral("type"), QStringLiteral("function") },
        { QStringLiteral("function"),
            QJsonObject {
                { QStringLiteral("name"), name }, { QStringLiteral("arguments"), arguments } } } };
    return stream(
        { streamEvent({ { QStringLiteral("tool_calls"), QJsonArray { call } } }, "tool_calls"),
            "data: [DONE]\n\n" });
}

// The exchange may not exist yet when this is called, so its index is checked against the size
// before the entry is read. The index must not be negative. A hanging reply is over only once the
// client disconnects, so waiting for it earlier ends in a time-out.
bool FakeModelService::waitUntilOver(qsizetype exchange, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!(exchange < m_exchanges.size() && m_exchanges[exchange].over)) {
        if (std::chrono::milliseconds(clock.elapsed()) > limit)
            return false;
        // A short nested loop of 5 ms lets sockets and timers work between two checks; sleeping
        // instead would block the service, which lives on this thread.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void FakeModelService::accept()
{
    // Takes all the connections that are waiting, as more than one may be pending when the signal
    // is handled.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // The reference is to the heap object behind the pointer, so it stays valid when the
        // vector grows.
        auto& connection = *m_connections.emplace_back(std::make_unique<Connection>());
        connection.socket = socket;
        connection.pause.setSingleShot(true);
        connect(&connection.pause, &QTimer::timeout, this,
            [this, &connection] { writeNextPiece(connection); });
        connect(socket, &QTcpSocket::readyRead, this, [this, &connection] { read(connection); });
        // This also runs after the service itself has closed the socket. The exchange is then
        // already over, so it is not marked as closed by the client. A connection that never sent
        // a full request has no exchange to mark.
        connect(socket, &QTcpSocket::disconnected, this, [this, &connection] {
            connection.pause.stop();
            if (connection.exchange >= 0 && !m_exchanges[connection.exchange].over) {
                m_exchanges[connection.exchange].closedByClient = true;
                m_exchanges[connection.exchange].over = true;
            }
        });
    }
}

void FakeModelService::read(Connection& connection)
{
    // A request may arrive in several parts. The bytes are kept, and the head is parsed afresh on
    // each call until everything is there.
    connection.received += connection.socket->readAll();
    // Bytes after the first request are collected but not answered, as the reply announces that
    // the connection will close.
    if (connection.answered)
        return;
    const qsizetype headEnd = connection.received.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = connection.received.first(headEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // value() gives an empty string when a part is missing, where an index would fail on a
    // malformed request line.
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    // Without a Content-Length the body counts as empty and the request is complete at the end of
    // its head.
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({ lines[i].first(colon), lines[i].sliced(colon + 1).trimmed() });
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            length = request.headers.last().second.toLongLong();
    }
    // The 4 stands for the blank line's bytes. With the head ending at 100 and a length of 20,
    // reading goes on until 124 bytes are there.
    if (connection.received.size() < headEnd + 4 + length)
        return;
    request.body = connection.received.sliced(headEnd + 4, length);
    // The request must be in the list before respond() runs, which looks at the last entry for its
    // path.
    m_requests.append(std::move(request));
    connection.answered = true;
    respond(connection);
}

void FakeModelService::answerModelListWith(Reply reply)
{
    m_modelList = std::move(reply);
}

void FakeModelService::respond(Connection& connection)
{
    // The model list reply is copied because it serves many requests, while a scripted reply is
    // moved out of the queue and used once. If no model list reply is set, such a request takes
    // its turn in the queue.
    if (m_modelList && m_requests.last().path.endsWith("/models")) {
        connection.reply = *m_modelList;
    } else if (m_replies.empty()) {
        connection.reply = json(404, R"({"error":{"message":"No such thing"}})");
    } else {
        connection.reply = std::move(m_replies.front());
        m_replies.pop_front();
    }
    // The size before the append is the index of the entry added next.
    connection.exchange = m_exchanges.size();
    m_exchanges.append(Exchange());

    const Reply& reply = connection.reply;
    // Pieces of 10 and 5 bytes give 15: a complete reply announces 15, a dropped one 1015, and a
    // hanging one no length at all.
    qint64 total = 0;
    for (const QByteArray& piece : reply.pieces)
        total += piece.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // A dropped reply promises more than it sends; a hanging one ends only when the socket does.
    if (reply.end == Reply::End::Complete)
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    else if (reply.end == Reply::End::Drop)
        head += "Content-Length: " + QByteArray::number(total + 1000) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection.socket->write(head);
    writeNextPiece(connection);
}

// Called once by respond() and then by the pause timer; nextPiece remembers where to go on.
void FakeModelService::writeNextPiece(Connection& connection)
{
    Exchange& exchange = m_exchanges[connection.exchange];
    if (exchange.over)
        return;
    if (connection.socket->state() != QAbstractSocket::ConnectedState) {
        exchange.closedByClient = true;
        exchange.over = true;
        return;
    }
    const Reply& reply = connection.reply;
    while (connection.nextPiece < reply.pieces.size()) {
        const QByteArray& piece = reply.pieces[connection.nextPiece++];
        connection.socket->write(piece);
        // Counts bytes handed to the socket, which may be more than the client has received.
        exchange.bodyBytesWritten += piece.size();
        // The pause falls only between pieces: three pieces with 20 ms take two pauses. Without a
        // pause the loop writes everything in one go.
        if (reply.pause.count() > 0 && connection.nextPiece < reply.pieces.size()) {
            // Pushes the piece out now, so that it is not held back and sent together with the
            // next one.
            connection.socket->flush();
            connection.pause.start(reply.pause);
            return;
        }
    }
    if (reply.end == Reply::End::Hang)
        return;
    // Has to be set before the socket closes; otherwise the disconnected handler would take the
    // service's own closing for the client hanging up. disconnectFromHost() still sends what is
    // waiting to be written.
    exchange.over = true;
    connection.socket->disconnectFromHost();
}

} // namespace wendroft
