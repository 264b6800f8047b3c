#include "ShellFixture.h"
#include "Support/WindowActivation.h"

#include <QMenu>
#include <QMenuBar>

namespace wendroft::test {
namespace {

using WindowMenu = ShellFixture;

QStringList shownTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* item : menu->actions()) {
        if (item->isVisible() && !item->isSeparator())
            texts << item->text() + (item->isChecked() ? QStringLiteral(" ✓") : QString());
    }
    return texts;
}

// Two document windows: the Window menu lists both by title, the front one checked, and choosing
// the other from the keyboard brings it forward.
TEST_F(WindowMenu, ListsTheOpenWindowsAndBringsTheChosenOneForward)
{
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    const QString notes = write(QStringLiteral("notes.md"), "# Notes\n");
    m_delegate->didFinishLaunching({ notes });
    QMainWindow* first = window()->window();
    ASSERT_TRUE(takeActivation(first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->windowTitle().startsWith(u"notes.md"); }));
    QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(m_delegate->windows().size(), 2);
    QMainWindow* second = m_delegate->windows().at(1)->window();
    // One over the other: the one in front is the one at their common centre.
    second->setGeometry(first->geometry());
    ASSERT_TRUE(takeActivation(second));
    const QPoint centre = first->geometry().center();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::topLevelAt(centre) == second; }));

    // Alt alone puts the keyboard in the menu bar; the Window menu is the sixth.
    QTest::keyClick(second, Qt::Key_Alt);
    QMenuBar* bar = second->menuBar();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->activeAction() != nullptr; }));
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(bar, Qt::Key_Right);
    QTest::keyClick(bar, Qt::Key_Down);
    QMenu* menu = bar->actions().at(5)->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    const QStringList texts = shownTexts(menu);
    ASSERT_GE(texts.size(), 2);
    const QString untitled = second->windowTitle().remove(QStringLiteral("[*]"));
    EXPECT_EQ(texts.mid(texts.size() - 2),
        (QStringList { QStringLiteral("notes.md"), untitled + QStringLiteral(" ✓") }));
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_EQ(popup, menu);

    // From the top, Up goes to the last item; once more to the first window.
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Up);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(menu->isVisible());
    // Without a window manager on the test display the keyboard stays where X puts it; what the
    // user sees is the chosen window on top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::topLevelAt(centre) == first; }));
}

} // namespace
} // namespace wendroft::test
