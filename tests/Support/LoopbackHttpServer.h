#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace wendroft::test {

// A small HTTP/1.0 server on 127.0.0.1 that answers GET requests from a table of paths: each
// answer is written whole and the connection closed. Unknown paths get 404. It records the paths
// asked for, in order, the headers of the last request and every connection it accepted.
class LoopbackHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray headers = {}; // more header lines, each ending in CR LF
    };

    LoopbackHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    void serve(const QByteArray& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    const QList<QByteArray>& requested() const { return m_requested; }
    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return m_connections; }
    // A header of the last request, by its lower-cased name.
    QByteArray lastHeader(const QByteArray& name) const { return m_lastHeaders.value(name); }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            ++m_connections;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket)
    {
        QByteArray& received = m_received[socket];
        received += socket->readAll();
        if (!received.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = received.first(received.indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.value(1);
        m_requested.append(path);
        m_lastHeaders.clear();
        for (const QByteArray& line : received.first(received.indexOf("\r\n\r\n")).split('\n')) {
            if (const qsizetype colon = line.indexOf(':'); colon > 0)
                m_lastHeaders.insert(
                    line.first(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        m_received.remove(socket);
        const Answer answer = m_answers.value(path, Answer { 404, "not found" });
        socket->write("HTTP/1.0 " + QByteArray::number(answer.status) + " Answer\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" + answer.headers
            + "Connection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_received;
    QList<QByteArray> m_requested;
    QHash<QByteArray, QByteArray> m_lastHeaders;
    int m_connections = 0;
};

} // namespace wendroft::test
