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
// asked for, in order.
class LoopbackHttpServer : public QObject
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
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

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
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
        m_received.remove(socket);
        const Answer answer = m_answers.value(path, Answer { 404, "not found" });
        socket->write("HTTP/1.0 " + QByteArray::number(answer.status) + " Answer\r\n"
            + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
            + "Connection: close\r\n\r\n" + answer.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_received;
    QList<QByteArray> m_requested;
};

} // namespace wendroft::test
