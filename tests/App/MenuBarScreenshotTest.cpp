#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace wendroft::test {
namespace {

using MenuBarScreenshot = ShellFixture;

// Pictures of the menu bar and the open File menu, saved beside the test's output to be looked at.
TEST_F(MenuBarScreenshot, MenuBarAndOpenFileMenuAreDrawn)
{
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    m_delegate->didFinishLaunching({});
    QMainWindow* main = window()->window();
    ASSERT_TRUE(takeActivation(main));
    QMenuBar* bar = main->menuBar();
    ASSERT_EQ(bar->actions().size(), 7);
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(bar->grab(), QStringLiteral("menu-bar.png")));

    QMenu* file = bar->actions().at(1)->menu();
    bar->setActiveAction(bar->actions().at(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    // The hidden second key for New is not a row of its own.
    int rows = 0;
    for (QAction* item : file->actions())
        rows += item->isVisible() ? 1 : 0;
    EXPECT_EQ(rows, 18);
    const QRect area = main->frameGeometry().united(file->geometry());
    const QPixmap picture
        = main->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(picture, QStringLiteral("menu-file-open.png")));
    file->hide();
}

} // namespace
} // namespace wendroft::test
