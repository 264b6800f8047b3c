// Windows brought back by the next start, typed into as the user finds them.

#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

using RestoredWindow = ShellFixture;

// A window with a folder and no document comes back with an empty document: the letters typed
// into it land in the order typed.
TEST_F(RestoredWindow, TextTypedIntoTheEmptyDocumentOfARestoredFolderWindowLandsInOrder)
{
    const QString notes = write(u"notes.md"_s, "# Notes\n");
    ASSERT_TRUE(QDir(m_home.path()).mkdir(u"project"_s));
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    m_delegate->didFinishLaunching({ notes });
    ASSERT_NE(m_delegate->open(path(u"project"_s)), nullptr);
    ASSERT_EQ(m_delegate->windows().size(), 2);
    QMainWindow* front = window(1)->window();
    ASSERT_TRUE(takeActivation(front));
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminated.size() == 1; }));

    restart();
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 2);
    WorkspaceWindowController* restored = window(1);
    ASSERT_EQ(restored->workspaceRoot(), path(u"project"_s));
    QMainWindow* shown = restored->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(takeActivation(shown));
    TextView* text = restored->current().editorVC().activeTextView();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(60, 30));
    ASSERT_EQ(QApplication::focusWidget(), text);
    QTest::keyClicks(text, u"Draft text in window two"_s);
    EXPECT_EQ(restored->current().editorVC().markdownSnapshot()(), u"Draft text in window two\n"_s);
    savePictureToLookAt(shown->grab(), u"restored-folder-window.png"_s);
}

} // namespace
} // namespace wendroft::test
