/*
 * Launches the application with no language stored and English preferred, so that the picker comes
 * up, and saves a picture of it before and after the highlight moves. The stored language and the
 * localization setup are shared state, so both are put in place before the launch.
 */
#include "App/LanguagePicker.h"
#include "App/LanguagePickerView.h"
#include "ShellFixture.h"
#include "Support/TestOutput.h"

namespace wendroft::test {
namespace {

using LanguagePickerScreenshot = ShellFixture;

// Pictures of the first-run language picker, on English and after moving to Japanese, saved beside
// the test's output to be looked at.
TEST_F(LanguagePickerScreenshot, PickerIsDrawnAndFollowsTheHighlightedLanguage)
{
    UserDefaults::standard().remove(Settings::kLanguage.key);
    Localization::Setup setup;
    setup.preferredLanguages = QStringList { QStringLiteral("en") };
    Localization::setUpForTesting(setup);
    m_delegate->didFinishLaunching({});
    ASSERT_NE(m_delegate->languagePicker(), nullptr);
    QWidget* picker = m_delegate->languagePicker()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    EXPECT_EQ(picker->width(), LanguagePickerView::kWidth);
    EXPECT_TRUE(
        wendroft::test::savePictureToLookAt(picker->grab(), QStringLiteral("language-picker.png")));

    // The tiles stand two to a row, so Down goes from index 0 to 2 and Right from 2 to 3, which is
    // Japanese.
    auto* view = picker->findChild<LanguagePickerView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->selection(), QStringLiteral("ja"));
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(
        picker->grab(), QStringLiteral("language-picker-ja.png")));
    // An empty setup takes the English preference away again, so that it does not carry over to
    // later tests in this process.
    Localization::setUpForTesting({});
}

} // namespace
} // namespace wendroft::test
