/*
 * Lets one process per folder take a lock and listen on a socket beside it, and lets later
 * processes send it their paths. claim() decides the role; a process told Later can call
 * forward(), which sends a JSON array on one line and waits for the receipt. On the other side
 * accept() checks who is connecting, and read() collects the line, answers and emits launched().
 */
#include "Platform/Instance/SingleInstance.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace wendroft {
namespace {

// One budget for the whole of forward(): if connecting takes 4 seconds, 6 are left for writing and
// the reply.
constexpr int kWaitMs = 10000;
// A launch hands over a few paths; anything this long is not one of ours.
constexpr qint64 kMaximumMessage = 1 << 20;
const QByteArray kReceipt = "ok\n";

QString socketPath(const QString& folder)
{
    return folder + QStringLiteral("/instance.socket");
}

// Only processes of this user may hand over paths, whatever the socket file's mode says.
bool isSameUser(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    const int descriptor = static_cast<int>(socket.socketDescriptor());
    // The kernel supplies the uid, so the peer cannot state its own; a failed query counts as
    // another user.
    return ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == ::getuid();
}

// No value means the line was malformed, while [] gives an empty list, a launch without paths. One
// element that is not a string rejects the whole line.
std::optional<QStringList> decodePaths(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList paths;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        paths.append(value.toString());
    }
    return paths;
}

} // namespace

QString toString(InstanceError error)
{
    switch (error) {
    case InstanceError::Lock:
        return QStringLiteral("the instance lock could not be taken");
    case InstanceError::Listen:
        return QStringLiteral("the instance socket could not be opened");
    case InstanceError::Forward:
        return QStringLiteral("the running instance did not answer");
    }
    return {};
}

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_lock(m_folder + QStringLiteral("/instance.lock"))
{
    // Only a lock whose process is gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

std::expected<SingleInstance::Role, InstanceError> SingleInstance::claim()
{
    // A timeout of 0 tries without waiting. LockFailedError means another process holds the lock;
    // other errors, such as a folder that cannot be written, say nothing about a running instance.
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return Role::Later;
        return std::unexpected(InstanceError::Lock);
    }
    // The lock is ours, so a socket file left here belongs to a process that is gone.
    const QString path = socketPath(m_folder);
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return std::unexpected(InstanceError::Listen);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::First;
}

std::expected<void, InstanceError> SingleInstance::forward(const QStringList& paths) const
{
    QByteArray message
        = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
    message.append('\n');
    // The running instance may still be starting: its lock exists before its socket does.
    const QDeadlineTimer deadline(kWaitMs);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath(m_folder));
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return std::unexpected(InstanceError::Forward);
        // A missing socket fails at once, so this pause keeps the loop from spinning until the
        // deadline.
        QThread::msleep(50);
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return std::unexpected(InstanceError::Forward);
    QByteArray reply;
    while (reply.size() < kReceipt.size()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return std::unexpected(InstanceError::Forward);
        reply.append(socket.readAll());
    }
    if (reply != kReceipt)
        return std::unexpected(InstanceError::Forward);
    return {};
}

void SingleInstance::accept()
{
    // One newConnection signal may stand for several waiting connections.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!isSameUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Data that came before readyRead was connected may not be signalled again.
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    // Without a newline the bytes stay in the socket's buffer and the next readyRead comes back
    // here, up to the limit of 1 << 20, or 1,048,576, bytes.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaximumMessage)
            socket->abort();
        return;
    }
    const std::optional<QStringList> paths = decodePaths(socket->readLine(kMaximumMessage));
    if (!paths) {
        socket->abort();
        return;
    }
    socket->write(kReceipt);
    // Closes once the receipt has been written; the disconnected signal then deletes the socket.
    socket->disconnectFromServer();
    emit launched(*paths);
}

} // namespace wendroft
