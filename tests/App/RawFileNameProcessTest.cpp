// The built program on a file whose name is not UTF-8, as old Latin-1 names lie on Linux disks:
// started on it, it edits and saves it under its own bytes and brings it back at the next start.

#include "ProgramProcess.h"
#include "Support/TestOutput.h"

#include <QProcess>
#include <QTest>

#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

class RawFileNameProcess : public ApplicationProcess
{
protected:
    QByteArray home() const { return QFile::encodeName(m_home.path()); }

    void writeRaw(const QByteArray& relative, const QByteArray& bytes) const
    {
        const int fd = ::open(
            (home() + '/' + relative).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }

    QByteArray readRaw(const QByteArray& relative) const
    {
        QByteArray bytes;
        const int fd = ::open((home() + '/' + relative).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, got);
        ::close(fd);
        return bytes;
    }

    // The names in a folder as the file system holds them.
    QList<QByteArray> namesIn(const QByteArray& relative) const
    {
        QList<QByteArray> names;
        DIR* folder = ::opendir((home() + '/' + relative).constData());
        if (folder == nullptr)
            return names;
        while (const dirent* entry = ::readdir(folder)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        ::closedir(folder);
        return names;
    }

    // A user's shell hands the name's bytes over as they are; QProcess would pass them through
    // UTF-8 and change them.
    QProcess& startOnRawName(const QByteArray& octalEscapedName)
    {
        auto* program = new QProcess;
        m_programs.append(program);
        program->setProcessEnvironment(m_environment);
        program->setWorkingDirectory(m_home.path());
        program->start(u"/bin/sh"_s,
            { u"-c"_s, uR"sh(exec "$0" "$(printf "$1")")sh"_s, QStringLiteral(WENDROFT_EXECUTABLE),
                QString::fromLatin1(octalEscapedName) });
        return *program;
    }

    void screenshot(const QString& name) const
    {
        QProcess::execute(u"import"_s,
            { u"-window"_s, u"root"_s, wendroft::test::testOutputPath(name + u".png"_s) });
    }

    void quit(QProcess& program, const QString& window) const
    {
        key(window, u"ctrl+q"_s);
        ASSERT_TRUE(program.waitForFinished(kStartMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
};

TEST_F(RawFileNameProcess, ALatin1NamedFileOpensSavesInPlaceAndComesBackWithTheSession)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    ASSERT_TRUE(startWindowManager());
    setAutosave(false);
    const QByteArray name = "docs/caf\xe9.md";
    ASSERT_TRUE(QDir(m_home.path()).mkpath(u"docs"_s));
    writeRaw(name, "# Notes\n\nFirst line.\n");
    // Qt's settings file keeps the path as its file URL, the stray byte percent-encoded.
    const QString recentEntry = u"file://"_s + m_home.path() + u"/docs/caf%E9.md"_s;
    const QString shownName = u"caf"_s + QChar(0xFFFD) + u".md"_s;

    QProcess& first = startOnRawName(R"(docs/caf\351.md)");
    ASSERT_TRUE(first.waitForStarted(kStartMs));
    const QString window = windowOf(first);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recentFiles().contains(recentEntry); }, kStartMs))
        << recentFiles().join(u',').toStdString();
    EXPECT_TRUE(waitForTitle(window, shownName));
    key(window, u"ctrl+End"_s);
    type(window, u" typed"_s);
    ASSERT_TRUE(waitForTitle(window, u"*"_s));
    screenshot(u"raw-file-name-edited"_s);
    key(window, u"ctrl+s"_s);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readRaw(name) == "# Notes\n\nFirst line. typed\n"; }, kStartMs))
        << readRaw(name).toStdString();
    EXPECT_EQ(namesIn("docs"), QList<QByteArray> { "caf\xe9.md" }) << "no second file beside it";
    quit(first, window);
    // Loading the restored file lists it again: the sign that it takes the keys.
    QSettings(m_home.filePath(u"config/Wendroft/Wendroft.ini"_s), QSettings::IniFormat)
        .remove(wendroft::Settings::kRecentFiles.key);

    // The session brings the same file back: loading it lists it again, under the same bytes.
    QProcess& second = start({});
    ASSERT_TRUE(second.waitForStarted(kStartMs));
    const QString again = windowOf(second);
    ASSERT_FALSE(again.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recentFiles().contains(recentEntry); }, kStartMs));
    EXPECT_TRUE(waitForTitle(again, shownName));
    screenshot(u"raw-file-name-restored"_s);
    ::kill(pid_t(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(readRaw(name), "# Notes\n\nFirst line. typed\n");
    EXPECT_EQ(namesIn("docs"), QList<QByteArray> { "caf\xe9.md" });
}

// A later launch hands the name's bytes over to the running program, which opens that file.
TEST_F(RawFileNameProcess, ALatin1NameGivenToASecondLaunchOpensInTheFirst)
{
    writeRaw("caf\xe9.md", "# Notes\n");
    QProcess& first = start({});
    ASSERT_TRUE(first.waitForStarted(kStartMs));
    ASSERT_TRUE(waitUntilListening());

    QProcess& second = startOnRawName(R"(caf\351.md)");
    ASSERT_TRUE(second.waitForFinished(kStartMs));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // Loading the file lists it as recently used.
    const QString entry = u"file://"_s + m_home.path() + u"/caf%E9.md"_s;
    EXPECT_TRUE(QTest::qWaitFor([&] { return recentFiles() == QStringList { entry }; }, kStartMs))
        << recentFiles().join(u',').toStdString();
}

} // namespace
