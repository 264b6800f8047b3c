#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace wendroft {

enum class InstanceError {
    Lock, // the lock file could not be taken or read
    Listen, // the first instance could not open its socket
    Forward, // the running instance did not take the paths
};

QString toString(InstanceError error);

// One running program per user and data folder: a lock file there, and a local socket beside it
// through which a later launch hands its paths to the running one. Two processes must never share
// the drafts of one data folder: each would take the other's live drafts for crash leftovers.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role { First, Later };

    // folder: an existing folder only this user can enter.
    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;
    Q_DISABLE_COPY_MOVE(SingleInstance)

    // First: this process holds the lock and listens. Later: another live process holds it.
    [[nodiscard]] std::expected<Role, InstanceError> claim();
    // A later launch: hands the absolute paths (possibly none) to the running instance and waits
    // until it has taken them.
    [[nodiscard]] std::expected<void, InstanceError> forward(const QStringList& paths) const;

signals:
    // A later launch handed these paths over; empty when it was started without any.
    void launched(const QStringList& paths);

private:
    void accept();
    void read(QLocalSocket* socket);

    QString m_folder;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace wendroft
