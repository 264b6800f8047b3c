/*
 * Settles the interface language, looks texts up in one JSON table per language, and starts the
 * helper that reopens the program. current() takes the stored choice, else the first system
 * preference that matches, else English, and keeps the result in the shared State. L() and
 * string() go through lookup(), which loads a table when it is first needed and keeps it there
 * too. choose() writes only the stored setting, so a language already settled stays in use until
 * the program is started again.
 */
#include "Support/Localization.h"

#include "Support/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QProcess>

#include <algorithm>
#include <memory>

// Resources of a static library stay out of the program unless something names them.
static void initTableResources()
{
    // The macro declares a function of its own and does not work inside a namespace, hence this
    // global helper.
    Q_INIT_RESOURCE(i18n);
}

namespace wendroft {
namespace {

using Table = QHash<QString, QString>;

constexpr QLatin1String kEnglish("en");

// Waits up to 30 s for the old process ($0) to end, then becomes the program ($1) with the
// documents ($2...). Each argument stays one word, so paths with spaces survive.
constexpr QLatin1String kRelaunchScript(
    "for _ in $(seq 1 150); do kill -0 \"$0\" 2>/dev/null || break; sleep 0.2; done; "
    "app=\"$1\"; shift; exec \"$app\" \"$@\"");

struct State
{
    // Not recursive: current() and lookup() both lock it, so neither may be called while it is
    // held.
    QMutex mutex; // guards the fields below
    Localization::Setup setup;
    std::optional<QString> current;
    QHash<QString, std::shared_ptr<const Table>> tables; // a missing table is kept as null
};

State& state()
{
    static State instance;
    return instance;
}

// The comparison is exact, so "zh-Hans" is accepted and "zh-hans" is not.
bool isSupported(const QString& code)
{
    const QList<Localization::Language>& languages = Localization::languages();
    return std::any_of(languages.begin(), languages.end(),
        [&](const Localization::Language& l) { return l.code == code; });
}

UserDefaults& defaultsOf(const Localization::Setup& setup)
{
    return setup.defaults ? *setup.defaults : UserDefaults::standard();
}

std::optional<QString> chosenIn(const UserDefaults& defaults)
{
    const std::optional<QString> code = defaults.stored(Settings::kLanguage);
    // A stored code that is not in languages() counts as no choice, and current() goes on to the
    // system's preferences.
    if (code && isSupported(*code))
        return code;
    return std::nullopt;
}

std::shared_ptr<const Table> loadTable(const QString& folder, const QString& code)
{
    initTableResources();
    QFile file(folder + QLatin1Char('/') + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return nullptr;
    auto table = std::make_shared<Table>();
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries that are not strings are left out, so their keys fall back like missing ones.
        if (it->isString())
            table->insert(it.key(), it->toString());
    }
    return table;
}

// Qt-style %1..%99 in one pass, so an argument that itself holds "%2" stays as it is.
QString fill(const QString& format, const QStringList& args)
{
    QString result;
    result.reserve(format.size());
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('%') && i + 1 < format.size() && format.at(i + 1) >= QLatin1Char('1')
            && format.at(i + 1) <= QLatin1Char('9')) {
            qsizetype end = i + 2;
            int number = format.at(i + 1).digitValue();
            // A second digit always belongs to the number. With three arguments "%12" means
            // argument 12, which does not exist, so the text stays "%12" and does not become
            // argument 1 followed by "2".
            if (end < format.size() && format.at(end).isDigit()) {
                number = number * 10 + format.at(end).digitValue();
                ++end;
            }
            if (number <= args.size()) {
                result += args.at(number - 1);
                i = end;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace

QString toString(RelaunchError error)
{
    switch (error) {
    case RelaunchError::ExecutableMissing:
        return QStringLiteral("ExecutableMissing");
    case RelaunchError::CannotStart:
        return QStringLiteral("CannotStart");
    }
    return {};
}

const QList<Localization::Language>& Localization::languages()
{
    // isSupported() accepts just these codes. A new language also needs its table, and a case in
    // match() before the system's preferences can select it.
    static const QList<Language> languages {
        { QStringLiteral("en"), QStringLiteral("English") },
        { QStringLiteral("zh-Hans"), QStringLiteral("简体中文") },
        { QStringLiteral("zh-Hant"), QStringLiteral("繁體中文") },
        { QStringLiteral("ja"), QStringLiteral("日本語") },
        { QStringLiteral("ko"), QStringLiteral("한국어") },
        { QStringLiteral("es"), QStringLiteral("Español") },
        { QStringLiteral("fr"), QStringLiteral("Français") },
        { QStringLiteral("de"), QStringLiteral("Deutsch") },
        { QStringLiteral("pt-BR"), QStringLiteral("Português (Brasil)") },
        { QStringLiteral("ru"), QStringLiteral("Русский") },
    };
    return languages;
}

std::optional<QString> Localization::chosen()
{
    State& s = state();
    UserDefaults* defaults = nullptr;
    {
        const QMutexLocker lock(&s.mutex);
        defaults = &defaultsOf(s.setup);
    }
    return chosenIn(*defaults);
}

QString Localization::current()
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    // Settled once and then kept, so later calls return the same language even after choose() has
    // stored another.
    if (!s.current) {
        std::optional<QString> code = chosenIn(defaultsOf(s.setup));
        if (!code)
            code = match(s.setup.preferredLanguages.value_or(QLocale::system().uiLanguages()));
        s.current = code.value_or(kEnglish);
    }
    return *s.current;
}

void Localization::choose(const QString& code)
{
    if (!isSupported(code))
        return;
    State& s = state();
    UserDefaults* defaults = nullptr;
    {
        // Held only to read the setup; writing the settings to disk then does not hold up lookups
        // on other threads.
        const QMutexLocker lock(&s.mutex);
        defaults = &defaultsOf(s.setup);
    }
    defaults->setValue(Settings::kLanguage, code);
    defaults->setValue(Settings::kPreferredLanguages, QStringList { code });
    // The choice must be on disk before a relaunch reads it.
    defaults->sync();
}

QString Localization::string(const QString& key, const QString& code)
{
    if (const std::optional<QString> text = lookup(key, code))
        return *text;
    return lookup(key, current()).value_or(key);
}

// Success means that the shell has started, not that the program is back. The caller still has to
// quit: the script waits for this process, and after its last round launches the program even if
// the old one is still running.
std::expected<void, RelaunchError> Localization::spawnRelauncher(const QList<QUrl>& urls)
{
    Setup setup;
    {
        State& s = state();
        const QMutexLocker lock(&s.mutex);
        setup = s.setup;
    }
    const QString app = setup.applicationPath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                        : setup.applicationPath;
    const QFileInfo executable(app);
    // Checked beforehand because a failing exec in the detached script could no longer be reported
    // to the caller.
    if (app.isEmpty() || !executable.isFile() || !executable.isExecutable())
        return std::unexpected(RelaunchError::ExecutableMissing);

    const qint64 pid = setup.processId.value_or(QCoreApplication::applicationPid());
    // The shell numbers the words after the script from $0, so the process id, the program and the
    // documents must keep this order.
    QStringList arguments { QStringLiteral("-c"), kRelaunchScript, QString::number(pid), app };
    for (const QUrl& url : urls)
        arguments.append(url.toLocalFile());

    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return std::unexpected(RelaunchError::CannotStart);
    return {};
}

void Localization::setUpForTesting(Setup setup)
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    // The settled language and the loaded tables come from the old setup, so they are dropped
    // together with it.
    s.setup = std::move(setup);
    s.current.reset();
    s.tables.clear();
}

std::optional<QString> Localization::match(const QStringList& preferences)
{
    // The first preference with a known language wins, and apart from Chinese its region does not
    // matter: "it-IT", "pt-PT", "de-DE" skips Italian and gives "pt-BR".
    for (const QString& preference : preferences) {
        const QLocale locale(preference);
        switch (locale.language()) {
        case QLocale::English:
            return kEnglish;
        case QLocale::Chinese:
            // QLocale fills in the likely script: zh-TW and zh-HK are Traditional, zh and zh-SG
            // Simplified.
            return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh-Hant")
                                                                    : QStringLiteral("zh-Hans");
        case QLocale::Japanese:
            return QStringLiteral("ja");
        case QLocale::Korean:
            return QStringLiteral("ko");
        case QLocale::Spanish:
            return QStringLiteral("es");
        case QLocale::French:
            return QStringLiteral("fr");
        case QLocale::German:
            return QStringLiteral("de");
        case QLocale::Portuguese:
            return QStringLiteral("pt-BR");
        case QLocale::Russian:
            return QStringLiteral("ru");
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> Localization::lookup(const QString& key, const QString& code)
{
    if (!isSupported(code))
        return std::nullopt;
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    auto found = s.tables.constFind(code);
    if (found == s.tables.cend()) {
        const QString folder
            = s.setup.tableFolder.isEmpty() ? QStringLiteral(":/i18n") : s.setup.tableFolder;
        // Loaded under the lock, so two threads cannot load the same table twice. A failed load is
        // stored as well, which spares later lookups another try at the file.
        found = s.tables.insert(code, loadTable(folder, code));
    }
    const std::shared_ptr<const Table>& table = *found;
    if (!table)
        return std::nullopt;
    const auto text = table->constFind(key);
    // A text equal to its key counts as untranslated, so the caller moves on to its next fallback.
    if (text == table->cend() || *text == key)
        return std::nullopt;
    return *text;
}

size_t qHash(const Localization::Language& language, size_t seed) noexcept
{
    return qHashMulti(seed, language.code, language.name);
}

QString L(const QString& key)
{
    // The order is the current language, then English, then the key itself, so a missing
    // translation still shows something.
    if (const std::optional<QString> text = Localization::lookup(key, Localization::current()))
        return *text;
    return Localization::lookup(key, kEnglish).value_or(key);
}

QString L(const QString& key, bool singular, const QStringList& args)
{
    // The ".one" form is looked up in the current language only. With "%1 file" stored under
    // "files.one", the key "files" and the argument "1" give "1 file"; a language without that
    // entry uses its ordinary "files" text.
    if (singular) {
        const QString one = key + QStringLiteral(".one");
        if (const std::optional<QString> format
            = Localization::lookup(one, Localization::current()))
            return fill(*format, args);
    }
    return fill(L(key), args);
}

} // namespace wendroft
