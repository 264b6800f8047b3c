/*
 * Opens the preferences window with Ctrl+Comma, grabs it, switches the appearance through its
 * radio button and grabs it again. Object names are the only link to the window and its buttons,
 * so renaming them breaks the test.
 */
#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QKeyEvent>
#include <QRadioButton>

namespace wendroft::test {
namespace {

using PreferencesScreenshot = ShellFixture;

// Pictures of the preferences window, light and dark, opened with its key from a document window
// and saved beside the test's output to be looked at.
TEST_F(PreferencesScreenshot, PreferencesWindowIsDrawnInBothAppearances)
{
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    m_delegate->didFinishLaunching({});
    QMainWindow* main = window()->window();
    ASSERT_TRUE(takeActivation(main));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);

    QWidget* preferences = nullptr;
    // The key press hands back no pointer, so the top-level widgets are searched again on each try
    // while the wait runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("preferences") && widget->isVisible())
                preferences = widget;
        }
        return preferences != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preferences));
    EXPECT_EQ(preferences->width(), 540);
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(
        preferences->grab(), QStringLiteral("preferences-light.png")));

    auto* dark = preferences->findChild<QRadioButton*>(QStringLiteral("appearance.2"));
    ASSERT_NE(dark, nullptr);
    QTest::mouseClick(dark, Qt::LeftButton);
    // Delivers the events that the click has queued, so that the second picture shows the new
    // palette.
    QApplication::processEvents();
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(
        preferences->grab(), QStringLiteral("preferences-dark.png")));
    // The appearance applies to the whole application, so it is set back for whatever runs next.
    QTest::mouseClick(
        preferences->findChild<QRadioButton*>(QStringLiteral("appearance.0")), Qt::LeftButton);
}

} // namespace
} // namespace wendroft::test
