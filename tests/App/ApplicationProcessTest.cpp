// The real program, started as a user starts it, each run with its own home folder.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace {

constexpr int kStartMs = 30000;

class ApplicationProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.remove(QStringLiteral("WENDROFT_TESTS"));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        m_environment.insert(
            QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
        // The interface language was chosen at an earlier start: no picker.
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("app.language"), QStringLiteral("en"));
        if (!m_environment.contains(QStringLiteral("DISPLAY")))
            m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void TearDown() override
    {
        for (QProcess* program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                program->kill();
                program->waitForFinished(kStartMs);
            }
            delete program;
        }
    }

    QProcess& start(const QStringList& arguments)
    {
        auto* program = new QProcess;
        m_programs.append(program);
        program->setProcessEnvironment(m_environment);
        program->setWorkingDirectory(m_home.path());
        program->start(QStringLiteral(WENDROFT_EXECUTABLE), arguments);
        return *program;
    }

    QString path(const QString& name) const { return m_home.filePath(name); }
    QString dataFolder() const { return m_home.filePath(QStringLiteral("data/Wendroft")); }

    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A running first instance is listening once its socket exists.
    bool waitUntilListening() const
    {
        return QTest::qWaitFor(
            [&] { return QFile::exists(dataFolder() + QStringLiteral("/instance.socket")); },
            kStartMs);
    }

    QStringList recentFiles() const
    {
        QSettings settings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat);
        return settings.value(QStringLiteral("app.recentFiles")).toStringList();
    }

    // The drafts on disk, by their text.
    QList<QJsonObject> drafts() const
    {
        QList<QJsonObject> found;
        QDirIterator it(dataFolder() + QStringLiteral("/Drafts"), { QStringLiteral("*.json") });
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                found.append(QJsonDocument::fromJson(file.readAll()).object());
        }
        return found;
    }

    bool hasDisplay() const { return !m_environment.contains(QStringLiteral("QT_QPA_PLATFORM")); }

    // xdotool drives the window as a user would; it needs the X display.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(kStartMs);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    void setAutosave(bool on) const
    {
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("file.autosave"), on);
    }

    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void key(const QString& window, const QString& keys) const
    {
        xdotool({ QStringLiteral("key"), QStringLiteral("--window"), window, keys });
    }

    QString windowOf(const QProcess& program) const
    {
        QString window;
        const bool found = QTest::qWaitFor(
            [&] {
                window
                    = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--pid"), QString::number(program.processId()) })
                          .section(QLatin1Char('\n'), 0, 0);
                return !window.isEmpty();
            },
            kStartMs);
        return found ? window : QString();
    }

    // Sent to the window itself: other tests' windows on the same display may hold the focus.
    void type(const QString& window, const QString& text) const
    {
        xdotool({ QStringLiteral("type"), QStringLiteral("--window"), window, text });
    }

    bool waitForTitle(const QString& window, const QString& part) const
    {
        return QTest::qWaitFor(
            [&] {
                return xdotool({ QStringLiteral("getwindowname"), window }).contains(part);
            },
            kStartMs);
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QList<QProcess*> m_programs;
};

TEST_F(ApplicationProcess, SecondLaunchHandsItsFileToTheFirstAndExits)
{
    write(QStringLiteral("notes.md"), "# Notes\n");
    QProcess& first = start({});
    ASSERT_TRUE(first.waitForStarted(kStartMs));
    ASSERT_TRUE(waitUntilListening());

    // A relative path means the second launch's working folder.
    QProcess& second = start({ QStringLiteral("notes.md") });
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first instance loaded the file: it counts as recently used.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return recentFiles() == QStringList { path(QStringLiteral("notes.md")) }; },
        kStartMs))
        << recentFiles().join(u',').toStdString();
}

TEST_F(ApplicationProcess, TerminationWritesTheDraftsOfChangedDocumentsAndExitsWithZero)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    setAutosave(false);
    write(QStringLiteral("notes.md"), "# Notes\n");
    QProcess& program = start({ path(QStringLiteral("notes.md")) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    const QString window = windowOf(program);
    ASSERT_FALSE(window.isEmpty());
    type(window, QStringLiteral("typed"));
    ASSERT_TRUE(waitForTitle(window, QStringLiteral("*")));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kStartMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QList<QJsonObject> written = drafts();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(
        written[0].value(QStringLiteral("text")).toString().contains(QStringLiteral("typed")));
    EXPECT_TRUE(
        written[0].value(QStringLiteral("file")).toString().endsWith(QStringLiteral("/notes.md")));
}

// True once the program runs a web engine process of its own (the engine forks it directly).
bool runsWebEngine(qint64 pid)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !command.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == pid
            && command.readAll().contains("QtWebEngineProcess"))
            return true;
    }
    return false;
}

TEST_F(ApplicationProcess, TerminationWhileAFormulaIsShownExitsWithZero)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the formula is drawn only in a shown window";
    write(QStringLiteral("math.md"), "Inline $x^2 + y^2$ here.\n");
    QProcess& program = start({ path(QStringLiteral("math.md")) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    ASSERT_FALSE(windowOf(program).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsWebEngine(program.processId()); }, kStartMs));

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kStartMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(ApplicationProcess, DraftOfAKilledInstanceComesBackAtTheNextStart)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    setAutosave(false);
    write(QStringLiteral("notes.md"), "# Notes\n");
    QProcess& killed = start({ path(QStringLiteral("notes.md")) });
    ASSERT_TRUE(killed.waitForStarted(kStartMs));
    const QString window = windowOf(killed);
    ASSERT_FALSE(window.isEmpty());
    type(window, QStringLiteral("unsaved"));
    // The draft is written a moment after the typing stops.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> written = drafts();
            return written.size() == 1
                && written[0]
                       .value(QStringLiteral("text"))
                       .toString()
                       .contains(QStringLiteral("unsaved"));
        },
        kStartMs));
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kStartMs));
    const QJsonObject left = drafts().value(0);
    EXPECT_EQ(read(QStringLiteral("notes.md")), QByteArray("# Notes\n"));

    // The lock of the killed instance does not keep the next one out.
    QProcess& next = start({});
    ASSERT_TRUE(next.waitForStarted(kStartMs));
    const QString recovered = windowOf(next);
    ASSERT_FALSE(recovered.isEmpty());
    EXPECT_TRUE(waitForTitle(recovered, QStringLiteral("notes.md")));

    // The recovered tab holds the draft as an unsaved document: termination writes it again.
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(kStartMs));
    EXPECT_EQ(next.exitCode(), 0);
    const QList<QJsonObject> kept = drafts();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].value(QStringLiteral("id")), left.value(QStringLiteral("id")));
    EXPECT_EQ(kept[0].value(QStringLiteral("text")), left.value(QStringLiteral("text")));
    EXPECT_GT(kept[0].value(QStringLiteral("updated")).toDouble(),
        left.value(QStringLiteral("updated")).toDouble());
}

// Saving writes back what the user did not touch byte for byte, whatever its Markdown spelling.
TEST_F(ApplicationProcess, AWordTypedInOneParagraphChangesOnlyThatParagraphsLinesOnSave)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    setAutosave(false);
    const QByteArray original = "Title\n"
                                "=====\n"
                                "\n"
                                "* star bullet\n"
                                "* second   item\n"
                                "\n"
                                "1) paren list\n"
                                "\n"
                                "| a |  b |\n"
                                "|---|:--:|\n"
                                "| 1 |  2 |\n"
                                "\n"
                                "Some *emphasis* and __strong__ text  \n"
                                "with a hard break.\n"
                                "\n"
                                "Last paragraph line one\n"
                                "and line two.\n";
    write(QStringLiteral("notes.md"), original);
    QProcess& program = start({ path(QStringLiteral("notes.md")) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    const QString window = windowOf(program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitForTitle(window, QStringLiteral("notes.md")));
    key(window, QStringLiteral("ctrl+End"));
    type(window, QStringLiteral(" word"));
    ASSERT_TRUE(waitForTitle(window, QStringLiteral("*")));
    key(window, QStringLiteral("ctrl+s"));

    // Only the edited paragraph is written anew, in the editor's own form; its lines alone differ.
    QByteArray expected = original;
    expected.replace(
        "Last paragraph line one\nand line two.\n", "Last paragraph line one and line two. word\n");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return read(QStringLiteral("notes.md")) != original; }, kStartMs));
    EXPECT_EQ(read(QStringLiteral("notes.md")), expected)
        << read(QStringLiteral("notes.md")).toStdString();
}

} // namespace
