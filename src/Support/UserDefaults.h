#pragma once

#include "Support/Settings.h"

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>

namespace wendroft {

// The program's preferences store: keys are an area and a name joined by a dot ("editor.bodySize"),
// each declared once in Settings. Backed by an INI file under the XDG config folder; safe to use
// from any thread.
class UserDefaults
{
public:
    // The application's own store, created on first use.
    static UserDefaults& standard();
    // A store in its own file, for tests and tools.
    explicit UserDefaults(const QString& iniPath);

    // The stored value, else the setting's fallback.
    template <typename T> T value(const Setting<T>& setting) const
    {
        return stored(setting).value_or(setting.fallback);
    }
    // The stored value; none when it is missing or holds another kind of value.
    template <typename T> std::optional<T> stored(const Setting<T>& setting) const;
    template <typename T>
    void setValue(const Setting<T>& setting, const std::type_identity_t<T>& value)
    {
        setValue(setting.key, QVariant::fromValue(value));
    }
    template <typename T> void remove(const Setting<T>& setting) { remove(setting.key); }

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    // Typed reads answer std::nullopt when the key is missing or holds another kind of value.
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<double> number(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Writes pending changes to disk now.
    void sync();

private:
    UserDefaults();

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings; // guarded by m_mutex
};

template <typename T> std::optional<T> UserDefaults::stored(const Setting<T>& setting) const
{
    if constexpr (std::is_same_v<T, bool>)
        return boolean(setting.key);
    else if constexpr (std::is_same_v<T, double>)
        return number(setting.key);
    else if constexpr (std::is_same_v<T, QString>)
        return string(setting.key);
    else {
        static_assert(std::is_same_v<T, QStringList>, "settings hold Booleans, numbers or text");
        return stringList(setting.key);
    }
}

} // namespace wendroft
