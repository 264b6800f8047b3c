// A session bus of the test's own (tools/private-bus.conf): it starts no installed service, so a
// fake that takes a desktop service's name is the only one that can answer, whatever the machine
// has installed.

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace wendroft::test {

class PrivateBus
{
public:
    PrivateBus()
    {
        const QString config = qEnvironmentVariable("WENDROFT_TEST_DATA")
            + QStringLiteral("/../../tools/private-bus.conf");
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        // The daemon prints its address once it listens.
        if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(kStartMs))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }

    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return m_address; }

private:
    static constexpr int kStartMs = 30000;

    QProcess m_daemon;
    QString m_address;
};

} // namespace wendroft::test
