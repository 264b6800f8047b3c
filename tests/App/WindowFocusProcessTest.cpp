// The built program under the test display: where the keys go after a notice's button.

#include "ProgramProcess.h"

#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Prints the screen centre of the program's showing push button with the given name, found
// through the accessibility bus; exits with 1 when none shows within the time.
constexpr char kFindButton[] = R"(
import sys, time, pyatspi
pid, name = int(sys.argv[1]), sys.argv[2]
deadline = time.time() + 20
while time.time() < deadline:
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != pid:
                continue
            button = pyatspi.findDescendant(app, lambda a: a.getRoleName() == 'push button'
                and a.name == name and a.getState().contains(pyatspi.STATE_SHOWING))
        except Exception:
            continue
        if button:
            box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(box.x + box.width // 2, box.y + box.height // 2)
            sys.exit(0)
    time.sleep(0.2)
sys.exit(1)
)";

// Drives the built program from outside. Buttons are found through its accessibility tree and
// clicked with xdotool, so the window system and the program decide where the keyboard goes, not
// calls made into widgets.
class WindowFocusProcess : public ApplicationProcess
{
protected:
    void SetUp() override
    {
        ApplicationProcess::SetUp();
        // Qt then builds its accessibility tree even with no screen reader running; without that
        // tree kFindButton has nothing to search. It has to be set before the program starts.
        m_environment.insert(
            QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        ASSERT_TRUE(QDir(m_home.path()).mkdir(QStringLiteral("project")));
    }

    // Clicks the button as a user does, with the pointer; false when it does not show.
    bool click(const QProcess& program, const QString& name) const
    {
        QProcess finder;
        // The system interpreter: the accessibility bindings are a Debian package.
        finder.start(QStringLiteral("/usr/bin/python3"),
            { QStringLiteral("-c"), QString::fromLatin1(kFindButton),
                QString::number(program.processId()), name });
        // The script gives up by itself after 20 seconds with exit code 1. If it is still running
        // after kStartMs, that counts as a failure too, and the QProcess destructor ends it.
        if (!finder.waitForFinished(kStartMs) || finder.exitCode() != 0) {
            ADD_FAILURE() << finder.readAllStandardError().toStdString();
            return false;
        }
        // Output such as "640 412" becomes the two arguments for mousemove, in screen coordinates.
        const QStringList centre
            = QString::fromUtf8(finder.readAllStandardOutput()).trimmed().split(u' ');
        if (centre.size() != 2)
            return false;
        // Moving and pressing go in one xdotool call, in that order. The true returned below says
        // only that the click was sent, so the caller has to wait for its effect.
        xdotool({ QStringLiteral("mousemove"), centre[0], centre[1], QStringLiteral("click"),
            QStringLiteral("1") });
        return true;
    }

    // The exit code is dropped, so a missing import tool does not fail the test. A relative name
    // lands in the working directory of the test.
    void screenshot(const QString& name) const
    {
        QProcess::execute(
            QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), name });
    }
};

TEST_F(WindowFocusProcess, AfterKeepMineTheTypedWordGoesIntoTheDocumentNotTheSidebar)
{
    if (!hasDisplay())
        GTEST_SKIP() << "clicking and typing need the X display";
    setAutosave(false);
    write(QStringLiteral("project/README.md"), "# Read me\n");
    write(QStringLiteral("project/notes.md"), "# Notes\n\nFirst line.\n");
    QProcess& program
        = start({ path(QStringLiteral("project")), path(QStringLiteral("project/notes.md")) });
    ASSERT_TRUE(program.waitForStarted(kStartMs));
    const QString window = windowOf(program);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(waitUntilLoaded(QStringLiteral("project/notes.md")));
    type(window, QStringLiteral("Mine "));
    // The star shows that the typing made the document dirty. The outside write below has to come
    // after it, or there would be no edits of the user's to keep.
    ASSERT_TRUE(waitForTitle(window, QStringLiteral("*")));

    write(QStringLiteral("project/notes.md"), "# Notes\n\nTheirs.\n");
    ASSERT_TRUE(click(program, QStringLiteral("Keep Mine")));
    // The outside write left only "Theirs." in the file, so "Mine" can be there again only after
    // the program has saved its own text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return read(QStringLiteral("project/notes.md")).contains("Mine"); }, kStartMs));
    screenshot(QStringLiteral("keep-mine-clicked.png"));

    // These letters also begin README.md, the other file in the folder, so keys that land in the
    // sidebar could pick that file instead.
    type(window, QStringLiteral("rea"));
    key(window, QStringLiteral("ctrl+s"));
    // The match is case-sensitive and none of the earlier contents hold "rea", so finding it
    // proves that the typing reached this document.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return read(QStringLiteral("project/notes.md")).contains("rea"); }, kStartMs))
        << read(QStringLiteral("project/notes.md")).toStdString();
    EXPECT_EQ(read(QStringLiteral("project/README.md")), "# Read me\n");
    EXPECT_TRUE(
        xdotool({ QStringLiteral("getwindowname"), window }).contains(QStringLiteral("notes.md")));
    screenshot(QStringLiteral("keep-mine-typed.png"));
}

} // namespace
