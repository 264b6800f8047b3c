/*
 * Runs the built program as a separate process on Qt's offscreen platform and checks that it stays
 * up until SIGTERM, then exits normally with code 0. The signal is sent only after /proc shows a
 * handler for it.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// Whether the process catches SIGTERM yet, from the caught-signals mask the kernel reports.
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // Signal n is bit n - 1 of this hexadecimal mask: SIGTERM is 15, so a mask of 4000 shifted
        // right by 14 leaves 1.
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

TEST(ProgramEntry, HeadlessHostRunsUntilTerminatedAndExitsCleanly)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WENDROFT_TESTS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(WENDROFT_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Without a handler, SIGTERM would kill the process and QProcess would report CrashExit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesTermination(program.processId()); }, 30000));

    // Still running: the headless host only runs its event loop.
    EXPECT_FALSE(program.waitForFinished(700));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
