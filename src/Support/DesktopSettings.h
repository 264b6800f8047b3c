#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

// The desktop's accessibility switches, read from the XDG desktop portal's settings and followed
// while the program runs: higher contrast from the appearance's "contrast", reduced motion from
// the appearance's "reduced-motion" or, where the portal has none, GNOME's "enable-animations".
// Nothing is known before the portal answers, and without a portal nothing ever is. Main thread
// only.
class DesktopSettings : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopSettings)

public:
    // The program's reader, on the session bus; it starts reading on first use.
    static DesktopSettings& shared();

    // Reads through the D-Bus connection of that name, the session bus when empty.
    explicit DesktopSettings(const QString& connectionName = {}, QObject* parent = nullptr);
    ~DesktopSettings() override;

    std::optional<bool> increaseContrast() const { return m_contrast; }
    std::optional<bool> reduceMotion() const;

signals:
    // A switch the desktop answered or changed.
    void changed();

private:
    class Portal;
    friend class Portal;

    void apply(const QString& group, const QString& key, const QVariant& value);

    Portal* m_portal; // a child
    std::optional<bool> m_contrast;
    std::optional<bool> m_reducedMotion; // the portal's own setting
    std::optional<bool> m_animations; // GNOME's
};

} // namespace wendroft
