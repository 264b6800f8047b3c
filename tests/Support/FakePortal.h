// A desktop portal's settings on a bus, as a desktop shows them: a few values that the test sets
// and changes. Runs on a connection of its own, so the program talks to it through the bus as it
// would to the real one.

#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QObject>

namespace wendroft::test {

class FakePortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    enum class Age { Current, BeforeReadOne };

    // On the session bus, or else on the bus at `address`.
    explicit FakePortal(Age age = Age::Current, const QString& address = {})
        : m_age(age)
        , m_bus(address.isEmpty()
                  ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())
                  : QDBusConnection::connectToBus(address, connectionName()))
    { }

    ~FakePortal() override
    {
        if (m_bus.isConnected()) {
            m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        QDBusConnection::disconnectFromBus(connectionName());
    }

    // False without a bus, or when another portal holds the name.
    bool start()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                QDBusConnection::ExportAllSlots)
            && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void set(const QString& group, const QString& key, const QVariant& value)
    {
        m_values.insert(group + u'\n' + key, value);
    }

    // Sets the value and tells the bus, as the portal does when the user changes a setting.
    void change(const QString& group, const QString& key, const QVariant& value)
    {
        set(group, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key)
    {
        if (m_age == Age::BeforeReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne"));
            return {};
        }
        return value(group, key);
    }

    // The old method wraps the value in one more variant.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        return QDBusVariant(QVariant::fromValue(value(group, key)));
    }

private:
    static QString connectionName() { return QStringLiteral("wendroft-fake-portal"); }

    QDBusVariant value(const QString& group, const QString& key)
    {
        const auto found = m_values.constFind(group + u'\n' + key);
        if (found == m_values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(*found);
    }

    Age m_age;
    QDBusConnection m_bus;
    QHash<QString, QVariant> m_values;
};

} // namespace wendroft::test
