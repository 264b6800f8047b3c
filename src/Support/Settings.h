#pragma once

#include <QString>
#include <QStringList>

namespace wendroft {

// One entry of the settings file: its key, an area and a name joined by a dot, and what the entry
// reads as while it is missing or holds another kind of value. UserDefaults reads and writes it
// typed.
template <typename T> struct Setting
{
    QString key;
    T fallback {};
};

// Every setting the program keeps, each declared once. The keys and fallbacks are those of the
// settings files users already have: never rename a key or change what a missing one means.
namespace Settings {

// The interface language's code; missing: the desktop's language.
inline const Setting<QString> kLanguage { QStringLiteral("app.language") };
// The same choice as a list, for the runtime's own language lookup.
inline const Setting<QStringList> kPreferredLanguages { QStringLiteral("AppleLanguages") };
// "system", "light" or "dark".
inline const Setting<QString> kAppearance { QStringLiteral("app.appearance"),
    QStringLiteral("system") };
inline const Setting<bool> kRestoreSession { QStringLiteral("app.restoreSession"), true };
inline const Setting<bool> kDidShowWelcome { QStringLiteral("app.didShowWelcome"), false };
// The windows and tabs open at the last quit, as JSON.
inline const Setting<QString> kLastSession { QStringLiteral("app.lastSession") };
// Most recent first.
inline const Setting<QStringList> kRecentFiles { QStringLiteral("app.recentFiles") };

// Points; the editor theme keeps its own size while this is missing or out of range.
inline const Setting<double> kBodySize { QStringLiteral("editor.bodySize"), 16 };
// Points; the editor theme keeps its own width while this is missing or too narrow.
inline const Setting<double> kContentWidth { QStringLiteral("editor.contentWidth"), 760 };
inline const Setting<bool> kSpellCheck { QStringLiteral("editor.spellCheck"), false };
inline const Setting<bool> kAutosave { QStringLiteral("file.autosave"), true };

inline const Setting<bool> kSidebarVisible { QStringLiteral("window.sidebarVisible"), true };
inline const Setting<bool> kOutlineVisible { QStringLiteral("window.outlineVisible"), false };
inline const Setting<bool> kAssistantVisible { QStringLiteral("window.assistantVisible"), false };

// Missing: the desktop's own setting decides.
inline const Setting<bool> kReduceMotion { QStringLiteral("accessibility.reduceMotion"), false };
inline const Setting<bool> kIncreaseContrast { QStringLiteral("accessibility.increaseContrast"),
    false };

inline const Setting<QString> kUpdateFeed { QStringLiteral("updates.feedURL") };
// Base64.
inline const Setting<QString> kUpdatePublicKey { QStringLiteral("updates.publicKey") };
inline const Setting<bool> kAutomaticallyChecks { QStringLiteral("updates.automaticallyChecks"),
    true };
inline const Setting<bool> kAutomaticallyDownloads {
    QStringLiteral("updates.automaticallyDownloads"), false
};

inline const Setting<QString> kAssistantBaseURL { QStringLiteral("ai.baseURL") };
inline const Setting<QString> kAssistantModel { QStringLiteral("ai.model") };
inline const Setting<bool> kAssistantFreeOnly { QStringLiteral("ai.freeOnly"), true };

} // namespace Settings
} // namespace wendroft
