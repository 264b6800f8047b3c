#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

namespace wendroft::test {
namespace {

using WelcomeScreenshot = ShellFixture;

// Pictures of a first start's welcome page in two interface languages of other scripts, saved
// beside the test's output to be looked at.
TEST_F(WelcomeScreenshot, FirstStartGreetsInTheChosenLanguage)
{
    UserDefaults& defaults = UserDefaults::standard();
    for (const QString& code : { QStringLiteral("ja"), QStringLiteral("ru") }) {
        SCOPED_TRACE(code.toStdString());
        defaults.setValue(Settings::kLanguage.key, code);
        defaults.remove(Settings::kDidShowWelcome.key);
        Localization::setUpForTesting({});
        restart();
        m_delegate->didFinishLaunching({});
        QMainWindow* main = window()->window();
        main->resize(1000, 760);
        ASSERT_TRUE(takeActivation(main));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        const QString welcome = currentText(window());
        ASSERT_FALSE(welcome.startsWith(QStringLiteral("# Welcome")));
        EXPECT_TRUE(wendroft::test::savePictureToLookAt(
            main->grab(), QStringLiteral("welcome-%1.png").arg(code)));
    }
    defaults.setValue(Settings::kLanguage.key, QStringLiteral("en"));
    Localization::setUpForTesting({});
}

} // namespace
} // namespace wendroft::test
