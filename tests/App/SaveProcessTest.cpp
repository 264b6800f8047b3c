// The built program killed around an autosave: whatever the moment, the file holds what it held or
// what the user typed, whole.

#include "ProgramProcess.h"

#include <QDir>

#include <csignal>
#include <functional>
#include <vector>

namespace {

class SaveProcess : public ApplicationProcess
{
protected:
    // Starts the program on the document, types a word at its end and waits until the window
    // shows the document as changed.
    QProcess& startAndType(const QString& name)
    {
        // A draft of an earlier round would come back as the current tab and take the typing.
        QDir(dataFolder() + QStringLiteral("/Drafts")).removeRecursively();
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .remove(QStringLiteral("app.recentFiles"));
        QProcess& program = start({ path(name) });
        EXPECT_TRUE(program.waitForStarted(kStartMs));
        const QString window = windowOf(program);
        EXPECT_FALSE(window.isEmpty());
        // A loaded document counts as recently used; while it loads, keys go nowhere.
        EXPECT_TRUE(QTest::qWaitFor([&] { return recentFiles().contains(path(name)); }, kStartMs));
        key(window, QStringLiteral("ctrl+End"));
        type(window, QStringLiteral(" word"));
        EXPECT_TRUE(waitForTitle(window, QStringLiteral("*")));
        return program;
    }

    static void killNow(QProcess& program)
    {
        ::kill(pid_t(program.processId()), SIGKILL);
        EXPECT_TRUE(program.waitForFinished(kStartMs));
    }

    // A staging file of a write is in the folder.
    bool writing() const
    {
        return !QDir(m_home.path())
                    .entryList({ QStringLiteral(".wendroft-*") }, QDir::Files | QDir::Hidden)
                    .isEmpty();
    }
};

TEST_F(SaveProcess, AKillAtAnyMomentAroundAnAutosaveLeavesTheOriginalOrTheEditWhole)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    // Large enough that a write takes a while, so that some kills land inside it.
    QByteArray original;
    for (int line = 0; original.size() < 3 * 1024 * 1024; ++line)
        original += "Line " + QByteArray::number(line) + " of a long document, saved whole.\n";
    const QString name = QStringLiteral("long.md");

    // The edit the user means, as the program writes it when nothing interrupts it.
    write(name, original);
    QProcess& first = startAndType(name);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(name) != original; }, kStartMs));
    killNow(first);
    const QByteArray intended = read(name);
    ASSERT_EQ(intended, original + " word");

    struct Moment
    {
        const char* name;
        std::function<void()> wait;
    };
    // Timed kills sweep the second before the autosave and the write itself; the others wait
    // for the write's own steps to show on disk.
    std::vector<Moment> moments;
    for (const int ms : { 0, 700, 950, 1000, 1050, 1100, 1150, 1250, 1500 })
        moments.push_back({ "timed", [ms] { QTest::qWait(ms); } });
    // A write may come and go between two looks: the kill then follows it.
    moments.push_back({ "staging file seen", [this, &original, &name] {
                           EXPECT_TRUE(QTest::qWaitFor(
                               [&] { return writing() || read(name) != original; }, kStartMs));
                       } });
    moments.push_back({ "file replaced", [this, &original, &name] {
                           EXPECT_TRUE(
                               QTest::qWaitFor([&] { return read(name) != original; }, kStartMs));
                       } });

    int interrupted = 0;
    for (size_t round = 0; round < moments.size(); ++round) {
        write(name, original);
        QProcess& program = startAndType(name);
        moments[round].wait();
        killNow(program);
        const QByteArray left = read(name);
        EXPECT_TRUE(left == original || left == intended)
            << "round " << round << " (" << moments[round].name << "): " << left.size()
            << " bytes, neither the original nor the edit";
        interrupted += left == original ? 1 : 0;
    }
    // Both outcomes occurred, so the kills did fall before and after the write.
    EXPECT_GT(interrupted, 0);
    EXPECT_LT(interrupted, int(moments.size()));
}

} // namespace
