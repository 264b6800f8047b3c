#pragma once

#include <QList>
#include <QString>

namespace wendroft {

// Typed access to the application's settings in the standard user defaults, and the settings'
// effects on the running program.
namespace Preferences {

enum class Appearance { System, Light, Dark };
const QList<Appearance>& allAppearances();
QString rawValue(Appearance appearance); // as stored in the settings

Appearance appearance();
// Stores the choice and repaints the application in it; System follows the desktop again.
void setAppearance(Appearance appearance);

bool autosave();
bool spellCheck();
// Store the setting, then tell every open document window.
void setAutosave(bool on);
void setSpellCheck(bool on);

// Once, before the first window: the editor's text size and column width, and the appearance.
void apply();

} // namespace Preferences
} // namespace wendroft
