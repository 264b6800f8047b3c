// The built program started on files after a crash, and handed files while it runs: the file the
// user asked for is the one in front, and what the user types goes into it.

#include "ProgramProcess.h"
#include "Support/TestOutput.h"

#include <csignal>

namespace {

using namespace Qt::StringLiterals;

class StartUpProcess : public ApplicationProcess
{
protected:
    void SetUp() override
    {
        ApplicationProcess::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "typing into the window needs the X display";
        setAutosave(false);
        // A returning user: a start without files opens an empty document.
        QSettings(
            m_home.filePath(QStringLiteral("config/Wendroft/Wendroft.ini")), QSettings::IniFormat)
            .setValue(wendroft::Settings::kDidShowWelcome.key, true);
        ASSERT_TRUE(startWindowManager());
    }

    bool draftHolds(const QString& text) const
    {
        const QList<QJsonObject> written = drafts();
        return std::ranges::any_of(written, [&](const QJsonObject& draft) {
            return draft.value(u"text"_s).toString().contains(text);
        });
    }

    static void screenshot(const QString& name)
    {
        QProcess::execute(
            u"import"_s, { u"-window"_s, u"root"_s, wendroft::test::testOutputPath(name) });
    }

    // Types at the end of the front document and saves it.
    void typeAndSave(const QString& window, const QString& text) const
    {
        key(window, u"ctrl+End"_s);
        type(window, text);
        key(window, u"ctrl+s"_s);
    }
};

TEST_F(StartUpProcess, AfterACrashTheFilesNamedAtStartAreInFrontAndTakeTheTyping)
{
    // A new document with unsaved text, and the program killed.
    QProcess& crashed = start({});
    ASSERT_TRUE(crashed.waitForStarted(kStartMs));
    const QString before = windowOf(crashed);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(waitForTitle(before, u"Untitled"_s));
    type(before, u"Words from before the crash"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return draftHolds(u"Words from before the crash"_s); }, kStartMs));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(kStartMs));

    // Started again on two files: the last one is in front, the recovered draft beside it.
    write(u"a.md"_s, "# A\n");
    write(u"b.md"_s, "# B\n");
    QProcess& program = start({ path(u"a.md"_s), path(u"b.md"_s) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    const QString window = windowOf(program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(u"b.md"_s));
    ASSERT_TRUE(waitForTitle(window, u"b.md"_s));
    screenshot(u"start-after-crash.png"_s);
    typeAndSave(window, u" typed after the start"_s);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return read(u"b.md"_s) == "# B typed after the start\n"; }, kStartMs))
        << read(u"b.md"_s).toStdString();
    EXPECT_EQ(read(u"a.md"_s), "# A\n");

    // A file handed over by a later launch comes to the front the same way.
    write(u"c.md"_s, "# C\n");
    QProcess& later = start({ path(u"c.md"_s) });
    ASSERT_TRUE(later.waitForFinished(kStartMs));
    ASSERT_TRUE(waitUntilLoaded(u"c.md"_s));
    ASSERT_TRUE(waitForTitle(window, u"c.md"_s));
    typeAndSave(window, u" handed over"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return read(u"c.md"_s) == "# C handed over\n"; }, kStartMs))
        << read(u"c.md"_s).toStdString();
    screenshot(u"start-file-handed-over.png"_s);

    // The recovered document kept its own text, still unsaved: ending the program writes its
    // draft again, and no other.
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kStartMs));
    const QList<QJsonObject> left = drafts();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].value(u"text"_s).toString(), u"Words from before the crash\n"_s);
}

} // namespace
