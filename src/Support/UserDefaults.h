#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace wendroft {

// The program's preferences store: keys are an area and a name joined by a dot ("editor.bodySize").
// Backed by an INI file under the XDG config folder; safe to use from any thread.
class UserDefaults
{
public:
    // The application's own store, created on first use.
    static UserDefaults& standard();
    // A store in its own file, for tests and tools.
    explicit UserDefaults(const QString& iniPath);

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
    std::unique_ptr<QSettings> m_settings;
};

} // namespace wendroft
