/*
 * Reads settings as typed values and carries changes into the running program: the appearance
 * through the application palette, spelling and autosave through the open document windows. The
 * setters write to the user defaults first and act second, so whoever reacts can read the new
 * value back. Contrast is not stored here; it is taken from the desktop in apply() and again
 * whenever the desktop settings change.
 */
#include "App/Preferences.h"

#include "App/AppDelegate.h"
#include "App/AppearanceStyle.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Text/DynamicColor.h"
#include "Support/Accessibility.h"
#include "Support/DesktopSettings.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentWindow.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace wendroft::Preferences {
namespace {

// The palette the desktop gave the application, taken before the first change: "System".
const QPalette& systemPalette()
{
    // Filled on the first call and kept for the rest of the run, so that call has to come before
    // any setPalette().
    static const QPalette palette = QApplication::palette();
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe6, 0xe6, 0xe8);
    const QColor disabled(0x80, 0x80, 0x84);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    // Bevels, dividers and pressed or checked buttons are drawn from these.
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::Mid, QColor(0x24, 0x24, 0x27));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Shadow, QColor(0x0c, 0x0c, 0x0d));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x58, 0xa6, 0xff));
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x5f, 0xa8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor() without a group writes the Disabled group too, so the greyed text has to be set
    // after the general colours or it would be overwritten.
    for (const QPalette::ColorRole role :
        { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText })
        palette.setColor(QPalette::Disabled, role, disabled);
    return palette;
}

void paint(Appearance appearance)
{
    // Called only to take the snapshot before a palette is set. Without it, a start in Dark
    // followed by a switch to System would record the dark palette as the desktop's.
    systemPalette();
    switch (appearance) {
    case Appearance::System:
        QApplication::setPalette(systemPalette());
        break;
    case Appearance::Light:
        // The result depends on the style in force when this runs.
        QApplication::setPalette(QApplication::style()->standardPalette());
        break;
    case Appearance::Dark:
        QApplication::setPalette(darkPalette());
        break;
    }
}

// Under a new contrast every widget resolves its colours again, as after a change of palette.
void applyContrast()
{
    const bool on = Accessibility::increaseContrast();
    // The signal that leads here can report other desktop changes too; an unchanged contrast must
    // not cost a repaint of every widget.
    if (on == increaseContrast())
        return;
    // Set before the events go out, so that widgets resolving their colours while handling them
    // see the new contrast.
    setIncreaseContrast(on);
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent changed(QEvent::PaletteChange);
        QApplication::sendEvent(widget, &changed);
        widget->update();
    }
}

void broadcastChange()
{
    // Without a delegate there is no window to tell; the setters have stored the value by then.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        for (DocumentWindow* window : delegate->windows())
            window->preferencesChanged();
    }
}

} // namespace

const QList<Appearance>& allAppearances()
{
    // The order matters: PreferencesView uses positions in this list as button ids and gives its
    // titles in the same order.
    static const QList<Appearance> all { Appearance::System, Appearance::Light, Appearance::Dark };
    return all;
}

QString rawValue(Appearance appearance)
{
    switch (appearance) {
    case Appearance::Light:
        return QStringLiteral("light");
    case Appearance::Dark:
        return QStringLiteral("dark");
    // System leaves the switch for the last return, which also covers a value outside the enum.
    case Appearance::System:
        break;
    }
    return QStringLiteral("system");
}

Appearance appearance()
{
    const QString stored = UserDefaults::standard().value(Settings::kAppearance);
    // Only an exact match counts: "dark" gives Dark, while an empty or unknown value, or "Dark"
    // with a capital, falls through to System.
    for (const Appearance candidate : { Appearance::Light, Appearance::Dark }) {
        if (stored == rawValue(candidate))
            return candidate;
    }
    return Appearance::System;
}

void setAppearance(Appearance appearance)
{
    UserDefaults::standard().setValue(Settings::kAppearance, rawValue(appearance));
    paint(appearance);
}

bool autosave()
{
    return UserDefaults::standard().value(Settings::kAutosave);
}

bool spellCheck()
{
    return UserDefaults::standard().value(Settings::kSpellCheck);
}

void setAutosave(bool on)
{
    UserDefaults::standard().setValue(Settings::kAutosave, on);
    broadcastChange();
}

void setSpellCheck(bool on)
{
    UserDefaults::standard().setValue(Settings::kSpellCheck, on);
    broadcastChange();
}

void apply()
{
    EditorTheme::current().applyPreferences(UserDefaults::standard());
    AppearanceStyle::install();
    paint(appearance());
    SpellChecker::shared().setIdentifiesLanguage(true);
    applyContrast();
    // The static makes the connection once, however often apply() is called, and qApp as context
    // ends it with the application.
    static const QMetaObject::Connection following = QObject::connect(
        &DesktopSettings::shared(), &DesktopSettings::changed, qApp, &applyContrast);
}

} // namespace wendroft::Preferences
