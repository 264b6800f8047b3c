/*
 * Installs the built program into a temporary prefix with cmake and checks the result from
 * outside, as a desktop would meet it. The suite installs once, and its tests share the prefix and
 * the recorded result of that run. Some tests look at the installed files or hand them to the
 * desktop validators; others start the program itself, or copy a small probe beside it to see
 * which assets and plugin are found from there. Commands that run to their end go through one
 * helper, which turns them into an exit code and two texts.
 */
#include "Support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs a command to its end: its exit code, its output, and its errors for the failure message.
struct Finished
{
    // Stays -1 unless the command ended normally, so a check for 0 can't pass by accident.
    int exitCode = -1;
    QString output;
    QString errors;
};

// Blocks until the command ends or the timeout passes. A command that can't start, crashes or
// takes too long gives -1, along with whatever output had arrived; one still running is killed
// when the QProcess goes out of scope.
Finished run(const QString& program, const QStringList& arguments, int timeoutMs = 120'000,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool ended
        = process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit;
    return { ended ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

// One installation into a fresh prefix, shared by the tests of this file.
class Installed : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The result is only stored here and checked in
    // SetUp, so a failed installation fails each test with cmake's own errors.
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir();
        // The build folder is compiled in as a string literal and must already be built: --install
        // only copies. --prefix replaces the configured target, so the real system is left alone.
        s_install = run(QStringLiteral("cmake"),
            { QStringLiteral("--install"), QStringLiteral(WENDROFT_BUILD_DIR),
                QStringLiteral("--prefix"), s_prefix->path() });
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the folder with everything installed in it.
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << qPrintable(s_install.errors); }

    // Valid only between the suite's set-up and tear-down, while the prefix exists.
    static QString path(const QString& relative) { return s_prefix->filePath(relative); }

    static QTemporaryDir* s_prefix;
    static Finished s_install;
};

QTemporaryDir* Installed::s_prefix = nullptr;
Finished Installed::s_install;

TEST_F(Installed, PutsTheProgramItsAssetsAndItsDesktopFilesWhereDesktopsLook)
{
    for (const char* relative : { "bin/wendroft", "bin/wendroft-render",
             "lib/wendroft/wendroft-drawio.so", "share/wendroft/web/render.html",
             "share/wendroft/web/drawio.assets", "share/wendroft/web/drawio.index.json",
             "share/applications/org.wendroft.Wendroft.desktop",
             "share/metainfo/org.wendroft.Wendroft.metainfo.xml",
             "share/icons/hicolor/scalable/apps/org.wendroft.Wendroft.svg",
             "share/icons/hicolor/16x16/apps/org.wendroft.Wendroft.png",
             "share/icons/hicolor/48x48/apps/org.wendroft.Wendroft.png",
             "share/icons/hicolor/256x256/apps/org.wendroft.Wendroft.png" }) {
        SCOPED_TRACE(relative);
        EXPECT_TRUE(QFileInfo(path(QString::fromLatin1(relative))).isFile());
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("bin/wendroft"))).isExecutable());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("bin/wendroft-render"))).isExecutable());
    // An unreadable picture loads as a null image of size 0 x 0, so this catches a broken icon as
    // well as one of the wrong size.
    const QImage icon(
        path(QStringLiteral("share/icons/hicolor/48x48/apps/org.wendroft.Wendroft.png")));
    EXPECT_EQ(icon.size(), QSize(48, 48));
}

TEST_F(Installed, DesktopEntryAndMetainfoPassTheirValidators)
{
    // The validator must be on the PATH; if it is missing, run returns -1 and the test fails.
    const Finished desktop = run(QStringLiteral("desktop-file-validate"),
        { path(QStringLiteral("share/applications/org.wendroft.Wendroft.desktop")) });
    // Hints count too: a clean entry prints nothing.
    EXPECT_EQ(desktop.exitCode, 0) << qPrintable(desktop.errors);
    EXPECT_EQ(desktop.output.trimmed(), QString());

    // --no-net keeps the result independent of a network connection.
    const Finished metainfo = run(QStringLiteral("appstreamcli"),
        { QStringLiteral("validate"), QStringLiteral("--no-net"),
            path(QStringLiteral("share/metainfo/org.wendroft.Wendroft.metainfo.xml")) });
    EXPECT_EQ(metainfo.exitCode, 0) << qPrintable(metainfo.output + metainfo.errors);
}

TEST_F(Installed, DesktopEntryOpensEveryFileInOneProgramForMarkdown)
{
    QFile entry(path(QStringLiteral("share/applications/org.wendroft.Wendroft.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line feeds on both sides make the whole line match, so an extra argument would fail. %F
    // hands all chosen files to a single start of the program.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=wendroft %F\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=text/markdown;text/x-markdown;\n")));
}

TEST_F(Installed, InstalledProgramStartsHeadlessAndEndsOnTermination)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WENDROFT_TESTS"), QStringLiteral("1"));
    // The offscreen platform lets Qt run without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(path(QStringLiteral("bin/wendroft")), {});
    ASSERT_TRUE(program.waitForStarted(10'000));
    // Still running after two seconds is the wanted result, so the wait has to time out.
    EXPECT_FALSE(program.waitForFinished(2'000)) << "ended by itself";
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10'000));
    // On Unix, terminate sends SIGTERM. A normal exit with code 0 means the program caught it and
    // shut down in order; dying from the signal would count as a crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// A program beside the installed one finds the installed web folder, not the build's, and
// renders a formula from it.
TEST_F(Installed, ProgramBesideTheInstalledOneRendersAFormulaFromTheInstalledAssets)
{
    const QString probe = path(QStringLiteral("bin/InstalledAssetProbe"));
    // The copy must sit in the installed bin folder, since the test is about what a program finds
    // from its own place. QFile::copy never overwrites, but the fresh prefix holds no such file
    // yet.
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDROFT_ASSET_PROBE), probe));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // Gets 200 seconds instead of the usual 120. The exit code tells whether the probe succeeded,
    // its output which web folder it used.
    const Finished rendered = run(probe, {}, 200'000, environment);
    EXPECT_EQ(rendered.exitCode, 0) << qPrintable(rendered.errors);
    EXPECT_EQ(
        rendered.output.trimmed(), QDir::cleanPath(path(QStringLiteral("share/wendroft/web"))));
}

// A program beside the installed one loads the drawing editor's plugin from the installed lib
// folder, not the build's.
TEST_F(Installed, ProgramBesideTheInstalledOneLoadsTheInstalledDrawingEditor)
{
    const QString probe = path(QStringLiteral("bin/InstalledPluginProbe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(WENDROFT_PLUGIN_PROBE), probe));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const Finished loaded = run(probe, {}, 120'000, environment);
    EXPECT_EQ(loaded.exitCode, 0) << qPrintable(loaded.errors);
    // Canonical paths resolve symbolic links, so the two still match if the temporary folder is
    // reached through one.
    EXPECT_EQ(QFileInfo(loaded.output.trimmed()).canonicalFilePath(),
        QFileInfo(path(QStringLiteral("lib/wendroft/wendroft-drawio.so"))).canonicalFilePath());
}

} // namespace
