// The real program, started as a user starts it, each run with its own home folder.

#include "ProgramProcess.h"

#include <QHash>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace {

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

// The program takes no options: each is reported once where it was typed, with the usage line,
// and the launch opens nothing, not even the files it names.
TEST_F(ApplicationProcess, UnknownOptionsAreReportedOnceWithTheUsageAndNothingStarts)
{
    write(QStringLiteral("notes.md"), "# Notes\n");
    QProcess& launch = start({ QStringLiteral("--help"), QStringLiteral("notes.md"),
        QStringLiteral("-x"), QStringLiteral("--help") });
    ASSERT_TRUE(launch.waitForFinished(kStartMs));
    EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launch.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(launch.readAllStandardError()),
        QStringLiteral("wendroft: unknown option \"--help\"\n"
                       "wendroft: unknown option \"-x\"\n"
                       "wendroft: unknown option \"--help\"\n"
                       "usage: wendroft [--] [file or folder]...\n"));
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/instance.socket")));
    EXPECT_EQ(recentFiles(), QStringList());
}

// A running instance hears nothing of a launch with an unknown option. A file whose name begins
// with "-" opens where it exists, and anything after "--" is a file.
TEST_F(ApplicationProcess, ARunningInstanceGetsOnlyFilesNeverOptions)
{
    write(QStringLiteral("notes.md"), "# Notes\n");
    write(QStringLiteral("-dash.md"), "# Dash\n");
    write(QStringLiteral("-x.md"), "# After the end of options\n");
    QProcess& first = start({});
    ASSERT_TRUE(first.waitForStarted(kStartMs));
    ASSERT_TRUE(waitUntilListening());

    QProcess& mistaken = start({ QStringLiteral("--verbose"), QStringLiteral("notes.md") });
    ASSERT_TRUE(mistaken.waitForFinished(kStartMs));
    EXPECT_EQ(mistaken.exitCode(), 2);
    EXPECT_TRUE(QString::fromUtf8(mistaken.readAllStandardError())
                    .startsWith(QStringLiteral("wendroft: unknown option \"--verbose\"\n")));

    // Launches reach the instance in turn, and each one's file comes to the front and loads: once
    // the later files are in, a file of the mistaken launch would have been too.
    const auto launchWith = [&](const QStringList& arguments) {
        QProcess& launch = start(arguments);
        EXPECT_TRUE(launch.waitForFinished(kStartMs));
        EXPECT_EQ(launch.exitCode(), 0);
        EXPECT_EQ(launch.readAllStandardError(), QByteArray());
    };
    launchWith({ QStringLiteral("-dash.md") });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return recentFiles() == QStringList { path(QStringLiteral("-dash.md")) }; },
        kStartMs))
        << recentFiles().join(u',').toStdString();
    launchWith({ QStringLiteral("--"), QStringLiteral("-x.md") });
    const QStringList opened { path(QStringLiteral("-x.md")), path(QStringLiteral("-dash.md")) };
    EXPECT_TRUE(QTest::qWaitFor([&] { return recentFiles() == opened; }, kStartMs))
        << recentFiles().join(u',').toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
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
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("notes.md")));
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

TEST_F(ApplicationProcess, TerminationWhileAFormulaIsShownExitsWithZero)
{
    if (!hasDisplay())
        GTEST_SKIP() << "the formula is drawn only in a shown window";
    write(QStringLiteral("math.md"), "Inline $x^2 + y^2$ here.\n");
    QProcess& program = start({ path(QStringLiteral("math.md")) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    ASSERT_FALSE(windowOf(program).isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runsWebEngineBelow(program.processId()); }, kStartMs));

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
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("notes.md")));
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
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("notes.md")));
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
