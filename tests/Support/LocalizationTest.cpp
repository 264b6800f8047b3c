/*
 * Checks string lookup, the choice of language, the bundled tables and the relauncher, all through
 * the process-wide state that Localization::setUpForTesting() replaces. LocalizationTest runs on
 * small tables and its own defaults store, and calling setUpForTesting() again stands for a new
 * start of the program. The LocalizationTables tests read the real tables from the Qt resources,
 * which have to be initialised first. RelauncherTest starts real processes and learns what
 * happened from files that a shell script writes. Both fixtures put an empty setup back in
 * TearDown.
 */
#include "Support/Localization.h"

#include "Support/QtPrinters.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The tables are resources of a static library: name them so that they are linked in.
static void initBundledTables()
{
    // Q_INIT_RESOURCE declares the resource's initialiser where it is used, so this function has
    // to stay at global scope: inside a namespace the name would not link.
    Q_INIT_RESOURCE(i18n);
}

namespace wendroft {
namespace {

QString testTables()
{
    return qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Support/i18n");
}

// Runs every lookup against the small tables in the test data (English, German and French) and a
// defaults store of its own.
class LocalizationTest : public ::testing::Test
{
protected:
    // Each test gets a new folder and so an empty store, and starts with no preferred languages. A
    // failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        runWith({});
    }
    // The setup holds a raw pointer to m_defaults, so it is replaced before the fixture's members
    // are destroyed.
    void TearDown() override { Localization::setUpForTesting({}); }

    // A fresh process whose desktop prefers these languages.
    void runWith(const QStringList& preferredLanguages)
    {
        // The store is handed over as it is, not emptied: a language stored before this call is
        // still there after it, which is how the tests play a restart.
        Localization::Setup setup;
        setup.defaults = m_defaults.get();
        setup.preferredLanguages = preferredLanguages;
        setup.tableFolder = testTables();
        Localization::setUpForTesting(setup);
    }
    // The language runs only while the store holds no valid choice, because a stored choice beats
    // the preferred languages.
    void runIn(const QString& language) { runWith({ language }); }

    // Declared before m_defaults so that it is destroyed after it: the folder must outlive the
    // store whose file lies in it.
    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
};

TEST_F(LocalizationTest, LookupFallsBackFromRunningLanguageToEnglishToKey)
{
    struct Case
    {
        const char* language;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        { "de", "both", "Beide" }, { "de", "onlyEnglish", "English only" },
        { "de", "nowhere", "nowhere" }, { "en", "both", "Both" },
        { "ja", "both", "Both" }, // no Japanese table at all
    };
    for (const Case& c : cases) {
        // All rows fail on the same source line, so the trace names the row.
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        runIn(QString::fromUtf8(c.language));
        EXPECT_EQ(L(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
    }
}

TEST_F(LocalizationTest, SingularFormComesFromTheRunningLanguageOnly)
{
    struct Case
    {
        const char* language;
        int count;
        const char* expected;
    };
    // "1 Dinge" is the German plural text filled with 1: a missing singular falls back to the
    // plural form of the same language before English is considered.
    const Case cases[] = {
        { "de", 1, "1 Dinge" }, // German lacks "count.one": the English one must not be used
        { "fr", 1, "1 chose" },
        { "fr", 3, "3 choses" },
        { "en", 1, "1 item" },
        { "en", 0, "0 items" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        runIn(QString::fromUtf8(c.language));
        // The second argument asks for the singular, the key with ".one" added; the third fills
        // %1. A count of 0 passes false and so takes the plural, "0 items".
        EXPECT_EQ(L(QStringLiteral("count"), c.count == 1, c.count), QString::fromUtf8(c.expected));
    }
}

TEST_F(LocalizationTest, ArgumentsFillPlaceholdersByTheirNumber)
{
    runIn(QStringLiteral("de"));
    // The German text is "%2 hat %1", so the first argument, 3, lands at the end and the second,
    // 7, at the front.
    EXPECT_EQ(L(QStringLiteral("pair"), false, 3, 7), QStringLiteral("7 hat 3"));
    // All placeholders are filled in one pass. Chained QString::arg() calls would first give "%2
    // hat %2" and then "x hat x".
    EXPECT_EQ(L(QStringLiteral("pair"), false, QStringLiteral("%2"), QStringLiteral("x")),
        QStringLiteral("x hat %2"));
    EXPECT_EQ(L(QStringLiteral("pair"), false, 2.5, "b"), QStringLiteral("b hat 2.5"));
    // With a value for %1 only, %2 stays in the text as it is.
    EXPECT_EQ(L(QStringLiteral("pair"), false, QStringList { QStringLiteral("a") }),
        QStringLiteral("%2 hat a"));
}

TEST_F(LocalizationTest, ChosenIsOnlyOneOfTheTenCodes)
{
    struct Case
    {
        const char* stored;
        std::optional<QString> expected;
    };
    // A code has to match exactly, case included: "pt" does not stand for "pt-BR", nor "zh-hant"
    // for "zh-Hant".
    const Case cases[] = {
        { nullptr, std::nullopt },
        { "pt", std::nullopt },
        { "pt-BR", QStringLiteral("pt-BR") },
        { "zh-Hant", QStringLiteral("zh-Hant") },
        { "zh-hant", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // The store carries over from row to row, so a row without a stored value has to remove
        // the one before it.
        if (c.stored)
            m_defaults->setValue(Settings::kLanguage.key, QString::fromUtf8(c.stored));
        else
            m_defaults->remove(Settings::kLanguage.key);
        // No new setup is needed after the write: chosen() follows the store, unlike current(),
        // which stays as it was at the start.
        EXPECT_EQ(Localization::chosen(), c.expected);
    }
}

TEST_F(LocalizationTest, CurrentIsTheValidChoiceElseTheBestPreferredLanguageElseEnglish)
{
    struct Case
    {
        const char* name;
        const char* stored;
        QStringList preferred;
        const char* expected;
    };
    // A valid stored code wins outright. Otherwise the preferred languages are tried in order:
    // "sv-SE" has no match, "ko-KR" gives "ko", and "en-US" is not reached. For Chinese a script
    // in the tag outranks the region, so "zh-Hant-CN" is traditional although CN alone would
    // suggest simplified.
    const Case cases[] = {
        { "ChoiceWins", "fr", { QStringLiteral("de") }, "fr" },
        { "InvalidChoiceIgnored", "pt", { QStringLiteral("de-AT") }, "de" },
        { "RegionDropped", nullptr, { QStringLiteral("es-MX") }, "es" },
        { "PortugueseIsBrazilian", nullptr, { QStringLiteral("pt-PT") }, "pt-BR" },
        { "TaiwanIsTraditional", nullptr, { QStringLiteral("zh-TW") }, "zh-Hant" },
        { "HongKongIsTraditional", nullptr, { QStringLiteral("zh-HK") }, "zh-Hant" },
        { "ScriptDecides", nullptr, { QStringLiteral("zh-Hant-CN") }, "zh-Hant" },
        { "PlainChineseIsSimplified", nullptr, { QStringLiteral("zh") }, "zh-Hans" },
        { "SingaporeIsSimplified", nullptr, { QStringLiteral("zh_SG") }, "zh-Hans" },
        { "FirstSupportedInOrder", nullptr,
            { QStringLiteral("sv-SE"), QStringLiteral("ko-KR"), QStringLiteral("en-US") }, "ko" },
        { "NoneSupported", nullptr, { QStringLiteral("sv"), QStringLiteral("fi") }, "en" },
        { "CLocale", nullptr, { QStringLiteral("C") }, "en" },
        { "NoPreferences", nullptr, {}, "en" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            m_defaults->setValue(Settings::kLanguage.key, QString::fromUtf8(c.stored));
        else
            m_defaults->remove(Settings::kLanguage.key);
        // Has to follow the change to the store, since the running language is settled at setup.
        runWith(c.preferred);
        EXPECT_EQ(Localization::current(), QString::fromUtf8(c.expected));
    }
}

TEST_F(LocalizationTest, ChoiceIsStoredForTheNextStartOnly)
{
    runIn(QStringLiteral("en"));
    ASSERT_EQ(Localization::current(), QStringLiteral("en"));

    Localization::choose(QStringLiteral("de"));
    // The rejected code must also leave the earlier choice in place, so "de" is still expected
    // below.
    Localization::choose(QStringLiteral("pt")); // not one of the ten: ignored
    EXPECT_EQ(Localization::chosen(), QStringLiteral("de"));
    EXPECT_EQ(Localization::current(), QStringLiteral("en"));
    EXPECT_EQ(L(QStringLiteral("both")), QStringLiteral("Both"));

    // A second store opened on the same path has to see the choice, so it cannot live in
    // m_defaults alone. Two keys are written: the language itself and a list of preferred
    // languages holding just that code.
    const UserDefaults onDisk(m_dir.filePath(QStringLiteral("defaults.ini")));
    EXPECT_EQ(onDisk.string(Settings::kLanguage.key), QStringLiteral("de"));
    EXPECT_EQ(
        onDisk.stringList(Settings::kPreferredLanguages.key), QStringList { QStringLiteral("de") });

    // The desktop still prefers English here, so German can only come from the stored choice.
    runIn(QStringLiteral("en")); // the next start
    EXPECT_EQ(Localization::current(), QStringLiteral("de"));
    EXPECT_EQ(L(QStringLiteral("both")), QStringLiteral("Beide"));
}

TEST_F(LocalizationTest, StringInALanguageWithoutTableAnswersInTheRunningLanguage)
{
    runIn(QStringLiteral("de"));
    struct Case
    {
        const char* key;
        const char* code;
        const char* expected;
    };
    // The lookup goes from the table of the language asked for to that of the running language and
    // then to the key itself. The text comes back raw, with its placeholders unfilled, as in "%1
    // items".
    const Case cases[] = {
        { "both", "fr", "Les deux" }, { "both", "ja", "Beide" }, // one of the ten, but no table
        { "both", "xx", "Beide" }, { "count", "en", "%1 items" },
        { "pair", "fr", "%2 hat %1" }, // French lacks the key: the running language answers
        { "onlyEnglish", "fr", "onlyEnglish" }, // ... without the English fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " in " + c.code);
        EXPECT_EQ(Localization::string(QString::fromUtf8(c.key), QString::fromUtf8(c.code)),
            QString::fromUtf8(c.expected));
    }
}

// Gives a set, so a translation may reorder or repeat its placeholders: "%2 hat %1" and "%1 has
// %2" both yield %1 and %2.
QSet<QString> placeholders(const QString& text)
{
    // Matches %1 to %99, the range QString::arg() knows. The optional digit is taken greedily, so
    // "%12" is one placeholder and not %1 followed by a 2; a bare percent sign does not count.
    static const QRegularExpression placeholder(QStringLiteral("%[1-9][0-9]?"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
        found.insert(match.captured());
    return found;
}

// A missing file, broken JSON and a top level that is no object all give an empty object, so the
// key test asserts that a table is not empty before comparing it.
QJsonObject bundledTable(const QString& code)
{
    QFile file(QStringLiteral(":/i18n/") + code + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(LocalizationTables, EveryLanguageHasTheEnglishKeysWithTheSamePlaceholders)
{
    initBundledTables();
    const QJsonObject english = bundledTable(QStringLiteral("en"));
    ASSERT_FALSE(english.isEmpty());
    for (const QString& key : english.keys()) {
        // Dropping the four characters of ".one" gives the plural key: "count.one" demands
        // "count", which the lookup needs for other counts and for languages without a singular.
        if (key.endsWith(QStringLiteral(".one"))) {
            EXPECT_TRUE(english.contains(key.chopped(4)))
                << qPrintable(key) << " has no plural form";
        }
    }
    for (const Localization::Language& language : Localization::languages()) {
        SCOPED_TRACE(language.code.toStdString());
        const QJsonObject table = bundledTable(language.code);
        ASSERT_FALSE(table.isEmpty());
        // QJsonObject::keys() is sorted, so the order of the entries in the files does not matter.
        EXPECT_EQ(table.keys(), english.keys());
        for (const QString& key : english.keys()) {
            SCOPED_TRACE(key.toStdString());
            // Checked first because toString() turns a value that is no string into an empty one,
            // which would hide the real cause.
            ASSERT_TRUE(table.value(key).isString());
            EXPECT_FALSE(table.value(key).toString().trimmed().isEmpty());
            EXPECT_EQ(placeholders(table.value(key).toString()),
                placeholders(english.value(key).toString()));
        }
    }
}

TEST(LocalizationTables, BundledTablesAnswerInEachLanguage)
{
    initBundledTables();
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    for (const Localization::Language& language : Localization::languages()) {
        SCOPED_TRACE(language.code.toStdString());
        // tableFolder is left unset, so the lookups use the bundled tables. Nothing is stored in
        // defaults, which leaves the decision to the one preferred language.
        Localization::Setup setup;
        setup.defaults = &defaults;
        setup.preferredLanguages = QStringList { language.code };
        Localization::setUpForTesting(setup);
        ASSERT_EQ(Localization::current(), language.code);
        EXPECT_EQ(L(QStringLiteral("callout.note")),
            bundledTable(language.code).value(QStringLiteral("callout.note")).toString());
        // Only the two numbers are looked for, since wording and order differ between languages.
        const QString statistics = L(QStringLiteral("status.statistics"), true, 1, 5);
        EXPECT_TRUE(statistics.contains(QLatin1Char('1')) && statistics.contains(QLatin1Char('5')))
            << qPrintable(statistics);
    }
    // The setup points at the local defaults, which are about to be destroyed.
    Localization::setUpForTesting({});
}

// True once a relauncher has found the old process alive: the pause of its waiting loop runs,
// a `sleep` whose parent shell was given that process.
bool relauncherWaitsFor(qint64 oldProcess)
{
    // In cmdline each argument ends in a NUL byte. A process that has gone, or a folder of /proc
    // that is no process, gives an empty list.
    const auto arguments = [](const QString& pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QList<QByteArray>();
    };
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QList<QByteArray> own = arguments(pid);
        // Compares the end only, so that "/usr/bin/sleep" counts as well as "sleep".
        if (own.isEmpty() || !own.front().endsWith("sleep"))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A sleep may end between the listing and this read; it is then passed over, and the
        // caller polls again.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces, the rest follows its ')'.
        const QByteArray line = stat.readAll();
        // For "812 (sleep) S 790 ..." the text from two characters after the ')' is "S 790 ...",
        // so field 1 is the parent, 790.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The parent's arguments tell the relauncher's pause from other sleeps, such as the one
        // WaitsForTheOldProcessToEnd starts itself, whose parent is the test.
        if (fields.size() > 1
            && arguments(QString::fromLatin1(fields[1])).contains(QByteArray::number(oldProcess)))
            return true;
    }
    return false;
}

// The relauncher runs for real: a stand-in program records what it was started with.
class RelauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("my app")));
        // The spaces in folder and file name make the test fail if the path is split on its way
        // through a shell.
        m_app = m_dir.filePath(QStringLiteral("my app/fake wendroft"));
        QFile script(m_app);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the targets of its descriptors 0 to 2, then the argument count and one argument
        // per line. $$ is the script's own shell even inside $(...), so the descriptors read are
        // not those of the substitution. The final mv makes args.txt appear complete and after
        // fds.txt, so a test that sees it can read both.
        script.write(
            "#!/bin/sh\n"
            "here=$(dirname \"$0\")\n"
            "fds=$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd; done)\n"
            "echo \"$fds\" > \"$here/fds.txt\"\n"
            "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$here/args.tmp\"\n"
            "mv \"$here/args.tmp\" \"$here/args.txt\"\n");
        // Closing flushes the script, and Linux refuses to run a file that is still open for
        // writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override { Localization::setUpForTesting({}); }

    // Not the gtest hook SetUp, from which it differs only in case: tests call it with the process
    // the relauncher has to outwait.
    void setUp(qint64 oldProcess)
    {
        Localization::Setup setup;
        setup.applicationPath = m_app;
        setup.processId = oldProcess;
        Localization::setUpForTesting(setup);
    }
    QString argsFile() const { return m_dir.filePath(QStringLiteral("my app/args.txt")); }
    // The first entry of args.txt is the argument count. Skipping empty parts drops the one after
    // the last newline, but would drop an empty argument too.
    QStringList recorded(const QString& name) const
    {
        QFile file(m_dir.filePath(QStringLiteral("my app/") + name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The id has to be read before waitForFinished(), since QProcess reports 0 once the process
    // has ended. That wait also reaps the child, so the id no longer belongs to a process.
    static qint64 endedProcess()
    {
        QProcess process;
        process.start(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exit 0") });
        process.waitForStarted();
        const qint64 pid = process.processId();
        process.waitForFinished();
        return pid;
    }

    QTemporaryDir m_dir;
    QString m_app;
};

TEST_F(RelauncherTest, StartsTheProgramWithEachDocumentAsOneArgument)
{
    struct Case
    {
        const char* name;
        QList<QUrl> urls;
        QStringList expected;
    };
    // The second path holds a variable, both kinds of quotes and spaces: a shell that expanded or
    // split it would change the count or the text.
    const Case cases[] = {
        { "NoDocuments", {}, { QStringLiteral("0") } },
        { "PathsWithSpaces",
            { QUrl::fromLocalFile(QStringLiteral("/tmp/a b/notes 1.md")),
                QUrl::fromLocalFile(QStringLiteral("/tmp/$HOME \"q\" 'x'.md")) },
            { QStringLiteral("2"), QStringLiteral("/tmp/a b/notes 1.md"),
                QStringLiteral("/tmp/$HOME \"q\" 'x'.md") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the file of the previous row would end the wait below at once.
        QFile::remove(argsFile());
        setUp(endedProcess());
        const auto started = Localization::spawnRelauncher(c.urls);
        ASSERT_TRUE(started) << qPrintable(toString(started.error()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile()); }, 10000));
        EXPECT_EQ(recorded(QStringLiteral("args.txt")), c.expected);
        // One entry each for standard input, output and error.
        const QStringList nullDevice(3, QStringLiteral("/dev/null"));
        EXPECT_EQ(recorded(QStringLiteral("fds.txt")), nullDevice);
    }
}

TEST_F(RelauncherTest, WaitsForTheOldProcessToEnd)
{
    QProcess old;
    // Runs for longer than the 10 seconds the test may wait below, so it cannot end by itself
    // before it is killed.
    old.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(old.waitForStarted());
    setUp(old.processId());
    ASSERT_TRUE(Localization::spawnRelauncher({}));

    // Without this wait a missing args.txt could just mean that the relauncher had not got going
    // yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return relauncherWaitsFor(old.processId()); }, 10000));
    EXPECT_FALSE(QFile::exists(argsFile()));
    old.kill();
    // Reaps the child: a killed process that nobody has waited for still holds its id.
    old.waitForFinished();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(argsFile()); }, 5000));
}

TEST_F(RelauncherTest, MissingExecutableIsReportedBeforeAnythingStarts)
{
    const QString notExecutable = m_dir.filePath(QStringLiteral("plain file"));
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A path that does not exist, a file without the execute bit, and a folder, which has that bit
    // and so would pass a check of permissions alone.
    for (const QString& path :
        { m_dir.filePath(QStringLiteral("gone")), notExecutable, m_dir.path() }) {
        SCOPED_TRACE(path.toStdString());
        Localization::Setup setup;
        setup.applicationPath = path;
        Localization::setUpForTesting(setup);
        const auto started = Localization::spawnRelauncher({});
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error(), RelaunchError::ExecutableMissing);
    }
}

} // namespace
} // namespace wendroft
