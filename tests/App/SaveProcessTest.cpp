// The built program killed around an autosave: whatever the moment, the file holds what it held or
// what the user typed, whole.

#include "ProgramProcess.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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
            .remove(wendroft::Settings::kRecentFiles.key);
        QProcess& program = start({ path(name) });
        EXPECT_TRUE(program.waitForStarted(kStartMs));
        const QString window = windowOf(program);
        EXPECT_FALSE(window.isEmpty());
        EXPECT_TRUE(waitUntilLoaded(name));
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

// Files with something of their own to keep: whatever the moment of the kill, each is left as it
// was or as the edit, with what it had beside its text.
TEST_F(SaveProcess, AKillAroundAnAutosaveKeepsEncodingsPermissionsLinksAndAttributes)
{
    if (!hasDisplay())
        GTEST_SKIP() << "typing into the window needs the X display";
    const QString text = QStringLiteral("# Notes\n\nSome text to keep.\n");
    // The word typed at the end of the last paragraph, as the rich editor writes it.
    const QString edited = QStringLiteral("# Notes\n\nSome text to keep. word\n");
    const auto utf16 = [](QStringConverter::Encoding encoding, const QString& string) {
        QStringEncoder encoder(encoding);
        return QByteArray(encoder(string));
    };
    struct Case
    {
        const char* name;
        QByteArray original;
        QByteArray intended; // empty: the program must not write this file
        bool autosaved; // held files (a guessed encoding) wait for the user's yes
        std::function<void(const QString&)> prepare;
        std::function<void(const QString&)> check;
    };
    const QString other = path(QStringLiteral("other-name.md"));
    const std::vector<Case> cases = {
        { "utf16le.md", utf16(QStringConverter::Utf16LE, text),
            utf16(QStringConverter::Utf16LE, edited), false, {}, {} },
        { "utf16be.md", utf16(QStringConverter::Utf16BE, text),
            utf16(QStringConverter::Utf16BE, edited), false, {}, {} },
        { "readonly.md", text.toUtf8(), {}, false,
            [](const QString& file) { ::chmod(QFile::encodeName(file).constData(), 0444); },
            [](const QString& file) {
                struct stat info
                {
                };
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
                EXPECT_EQ(info.st_mode & 0777, 0444u);
            } },
        { "linked.md", text.toUtf8(), edited.toUtf8(), true,
            [other](const QString& file) {
                QFile::remove(other);
                ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                              QFile::encodeName(other).constData()),
                    0);
            },
            [this, other](const QString& file) {
                EXPECT_EQ(read(QFileInfo(other).fileName()), read(QFileInfo(file).fileName()))
                    << "both names hold the same text";
            } },
        { "attributes.md", text.toUtf8(), edited.toUtf8(), true,
            [](const QString& file) {
                ASSERT_EQ(
                    ::setxattr(QFile::encodeName(file).constData(), "user.origin", "kept", 4, 0),
                    0);
            },
            [](const QString& file) {
                char value[16] = {};
                EXPECT_EQ(::getxattr(QFile::encodeName(file).constData(), "user.origin", value,
                              sizeof value),
                    4);
                EXPECT_STREQ(value, "kept");
            } },
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        for (const int ms : { 0, 1100, 2500 }) {
            SCOPED_TRACE(std::string(c.name) + " killed after " + std::to_string(ms) + " ms");
            QFile::remove(path(name));
            write(name, c.original);
            if (c.prepare)
                c.prepare(path(name));
            QProcess& program = startAndType(name);
            if (!c.autosaved || ms < 2500)
                QTest::qWait(ms); // a timed kill moment: the program's own pace is what is swept
            else // the last moment is once the edit is on disk
                EXPECT_TRUE(QTest::qWaitFor([&] { return read(name) == c.intended; }, kStartMs));
            killNow(program);
            const QByteArray left = read(name);
            EXPECT_TRUE(left == c.original || (!c.intended.isEmpty() && left == c.intended))
                << left.size() << " bytes, neither the original nor the edit";
            if (c.check)
                c.check(path(name));
        }
    }
}

} // namespace
