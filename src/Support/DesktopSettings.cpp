/*
 * Asks the desktop portal over D-Bus for three settings and keeps each as an optional boolean. The
 * constructor of Portal subscribes to the change signal and sends the questions; replies and
 * signals then meet in apply(), which unwraps the value, picks the field by group and key, and
 * emits changed() if the stored value differs. Nothing waits for an answer, so the getters return
 * std::nullopt until the event loop has delivered one.
 */
#include "Support/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace wendroft {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kContrast = QStringLiteral("contrast");
const QString kReducedMotion = QStringLiteral("reduced-motion");
const QString kAnimations = QStringLiteral("enable-animations");

// A value as the portal sends it, unwrapped from the variants around it (the old Read method
// wraps it twice).
QVariant unwrapped(QVariant value)
{
    // A loop, because the depth varies: a value still inside one variant takes one round, a bare
    // number none.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// The appearance's numbers: 1 asks for higher contrast or reduced motion, 0 has no preference.
std::optional<bool> preference(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    // 1 gives true, 0 or 2 gives false, and a value that does not convert to a number gives
    // std::nullopt, which apply() ignores.
    return ok ? std::optional(number == 1) : std::nullopt;
}

std::optional<bool> flag(const QVariant& value)
{
    // Checked by type because toBool() would also convert numbers and strings, turning an
    // unexpected answer into a setting.
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

} // namespace

// The conversation with the portal: the questions at start and the change signal.
class DesktopSettings::Portal : public QObject
{
    Q_OBJECT

public:
    Portal(const QDBusConnection& bus, DesktopSettings& settings)
        : QObject(&settings)
        , m_bus(bus)
        , m_settings(settings)
    {
        if (!m_bus.isConnected())
            return;
        // Subscribed before asking, so a change made while the replies are under way is not
        // missed.
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
            SLOT(settingChanged(QDBusMessage)));
        read(kAppearance, kContrast);
        read(kAppearance, kReducedMotion);
        read(kGnomeInterface, kAnimations);
    }

private slots:
    // Taken as the whole message: its value is whatever type the desktop sends.
    void settingChanged(const QDBusMessage& message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() == 3)
            m_settings.apply(arguments[0].toString(), arguments[1].toString(), arguments[2]);
    }

private:
    // Portals older than ReadOne answer the same question through Read.
    enum class Method { ReadOne, Read };

    // Asked without waiting, so a slow or missing portal never holds up the program.
    void read(const QString& group, const QString& key, Method method = Method::ReadOne)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
            method == Method::Read ? QStringLiteral("Read") : QStringLiteral("ReadOne"));
        call << group << key;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        // The lambda copies group, key and method because read() has long returned when it runs.
        // Only a ReadOne call that fails with UnknownMethod is asked again; the second call
        // carries Method::Read, so its failure ends there and the setting stays unknown.
        connect(
            watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key, method] {
                watcher->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *watcher;
                if (!reply.isError())
                    m_settings.apply(group, key, reply.value().variant());
                else if (method == Method::ReadOne
                    && reply.error().type() == QDBusError::UnknownMethod)
                    read(group, key, Method::Read);
            });
    }

    QDBusConnection m_bus;
    DesktopSettings& m_settings;
};

DesktopSettings& DesktopSettings::shared()
{
    static auto* settings = new DesktopSettings;
    return *settings;
}

// m_portal is declared before the three optionals, so Portal's constructor runs before they exist.
// It may keep the reference and send calls, but must not call apply() itself.
DesktopSettings::DesktopSettings(const QString& connectionName, QObject* parent)
    : QObject(parent)
    , m_portal(new Portal(connectionName.isEmpty() ? QDBusConnection::sessionBus()
                                                   : QDBusConnection(connectionName),
          *this))
{ }

DesktopSettings::~DesktopSettings() = default;

std::optional<bool> DesktopSettings::reduceMotion() const
{
    // A known portal setting wins even when it is false: reduced-motion 0 with animations switched
    // off still returns false.
    if (m_reducedMotion)
        return m_reducedMotion;
    if (m_animations)
        return !*m_animations;
    return std::nullopt;
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value)
{
    const QVariant plain = unwrapped(value);
    std::optional<bool>* setting = nullptr;
    std::optional<bool> read;
    if (group == kAppearance && key == kContrast) {
        setting = &m_contrast;
        read = preference(plain);
    } else if (group == kAppearance && key == kReducedMotion) {
        setting = &m_reducedMotion;
        read = preference(plain);
    } else if (group == kGnomeInterface && key == kAnimations) {
        setting = &m_animations;
        read = flag(plain);
    }
    // An unknown key, an unusable value or a repeat leaves the stored value alone. A first answer
    // of false does count as a change, since an empty optional differs from one that holds false.
    if (!setting || !read || *setting == read)
        return;
    *setting = read;
    emit changed();
}

} // namespace wendroft

#include "DesktopSettings.moc"
