/*
 * Reads and writes the settings file through QSettings, with one mutex held around each access.
 * The typed readers fetch the entry through value, which takes the lock and releases it, and check
 * the type afterwards; a missing key or an unfit value gives std::nullopt, leaving the fallback to
 * the caller. Two calls in a row are not one step: another thread may write between them.
 */
#include "Support/UserDefaults.h"

namespace wendroft {

UserDefaults& UserDefaults::standard()
{
    // Created at the first call, and only once even when several threads arrive together.
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
        QStringLiteral("Wendroft"), QStringLiteral("Wendroft")))
{ }

UserDefaults::UserDefaults(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{ }

bool UserDefaults::contains(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    const QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = value(key);
    // A missing key gives an invalid QVariant, whose type fails this test too.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> UserDefaults::stringList(const QString& key) const
{
    const QVariant v = value(key);
    // INI files read a one-element list back as a plain string.
    if (v.typeId() == QMetaType::QString)
        return QStringList { v.toString() };
    if (v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files store booleans as text.
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString();
        // Only these exact spellings count: "1" or "True" gives std::nullopt.
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::number(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    // Text from the file is parsed here: "16" gives 16, while "wide" leaves ok false.
    const double number = v.toDouble(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString& key)
{
    const QMutexLocker lock(&m_mutex);
    m_settings->remove(key);
}

void UserDefaults::sync()
{
    const QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

} // namespace wendroft
