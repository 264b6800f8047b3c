// The About box, opened from the application menu with the mouse as a user does.

#include "ShellFixture.h"
#include "Support/ProgramVersion.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace wendroft::test {
namespace {

using AboutBox = ShellFixture;

// The box names the build as the preferences do, so that a report of a fault says which one.
TEST_F(AboutBox, ShowsTheVersionWithItsBuild)
{
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    m_delegate->didFinishLaunching({});
    QMainWindow* main = window()->window();
    ASSERT_TRUE(takeActivation(main));
    QMenuBar* bar = main->menuBar();
    QAction* application = bar->actions().value(0);
    ASSERT_NE(application, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(application).center());
    QMenu* menu = application->menu();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    QAction* about = menu->actions().value(0);
    ASSERT_NE(about, nullptr);
    ASSERT_EQ(about->text(), QStringLiteral("About Wendroft"));

    // The box runs a loop of its own: it is read, pictured and closed from within that loop.
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !QTest::qWaitForWindowExposed(box))
            return;
        watch.stop();
        shown = box->text();
        QApplication::processEvents();
        const QRect area = box->frameGeometry();
        EXPECT_TRUE(savePictureToLookAt(
            box->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
            QStringLiteral("about-box.png")));
        box->accept();
    });
    watch.start(50);
    QTest::mouseMove(menu, menu->actionGeometry(about).center());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(about).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }));

    ASSERT_FALSE(ProgramVersion::build().isEmpty()) << "the build knows its commit";
    EXPECT_EQ(shown.toStdString(),
        QStringLiteral("Wendroft %1 (%2)")
            .arg(ProgramVersion::release(), ProgramVersion::build())
            .toStdString());
}

} // namespace
} // namespace wendroft::test
