#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <concepts>
#include <expected>
#include <optional>
#include <type_traits>

namespace wendroft {

class UserDefaults;

enum class RelaunchError {
    ExecutableMissing, // this program's executable cannot be found to start again
    CannotStart, // the shell that waits for this process and starts the next could not run
};

QString toString(RelaunchError error);

// The ten interface languages, the user's choice among them and the string tables they name.
// Tables are JSON objects of dotted keys in the resources, one per language; English backs up
// every other table. Lookups are safe from any thread; the rest belongs to the main thread.
class Localization
{
public:
    struct Language
    {
        QString code; // also the table's file name
        QString name; // in the language itself

        friend bool operator==(const Language&, const Language&) = default;
    };

    static const QList<Language>& languages();
    // The stored choice ("app.language") when it is one of the ten codes.
    static std::optional<QString> chosen();
    // The language this process runs in, settled at first use; a later choice waits for the next
    // start.
    static QString current();
    // Stores a choice for the next start; a code outside the ten changes nothing.
    static void choose(const QString& code);
    // The text of a key in the given language, else in the running one, else the key.
    static QString string(const QString& key, const QString& code);
    // Starts a shell that waits for this process to end, then starts the program again with the
    // documents. Call it before quitting: on failure the program should stay and say so.
    [[nodiscard]] static std::expected<void, RelaunchError> spawnRelauncher(
        const QList<QUrl>& urls);

    // What a process settles once, made explicit so that tests can run lookups in any language.
    struct Setup
    {
        UserDefaults* defaults = nullptr; // nullptr: the standard store
        std::optional<QStringList> preferredLanguages; // std::nullopt: the system's UI languages
        QString tableFolder; // empty: the bundled tables
        QString applicationPath; // empty: this executable
        std::optional<qint64> processId; // std::nullopt: this process
    };
    // Replaces the setup and forgets the settled language and every loaded table.
    static void setUpForTesting(Setup setup);

private:
    friend QString L(const QString& key);
    friend QString L(const QString& key, bool singular, const QStringList& args);

    // The best of the ten codes for a list of preferred languages, in preference order.
    static std::optional<QString> match(const QStringList& preferences);
    // Lookup in one table only; std::nullopt when the table or the key is missing.
    static std::optional<QString> lookup(const QString& key, const QString& code);
};

size_t qHash(const Localization::Language& language, size_t seed = 0) noexcept;

// The localized text of a key: the running language's table, then English, then the key itself.
QString L(const QString& key);
// A localized format with Qt-style placeholders (%1, %2, ...) filled by the arguments in the order
// given; with `singular`, the running language's key + ".one" form is used when it has one.
QString L(const QString& key, bool singular, const QStringList& args);

namespace detail {

template <typename T> QString localizationArgument(const T& value)
{
    static_assert(!std::same_as<T, bool>, "a flag is not a localization argument");
    if constexpr (std::is_convertible_v<const T&, QString>) {
        return QString(value);
    } else {
        static_assert(std::integral<T> || std::floating_point<T>, "no text for this argument");
        return QString::number(value);
    }
}

} // namespace detail

// L("status.statistics", words == 1, words, characters)
template <typename... Args>
requires(sizeof...(Args) > 0) QString L(const QString& key, bool singular, const Args&... args)
{
    return L(key, singular, QStringList { detail::localizationArgument(args)... });
}

} // namespace wendroft
