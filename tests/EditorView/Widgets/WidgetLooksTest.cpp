/*
 * Opens the slash menu and then the selection toolbar in a real editor window, once under the
 * original palette and once under a dark one. Each panel is grabbed after its fade-in and reduced
 * to two numbers: its count of distinct colours, which shows that content was drawn, and its
 * average lightness, which is compared between the two rounds at the end.
 */
#include "EditorView/Widgets/SlashListView.h"
#include "EditorView/Widgets/ToolbarView.h"
#include "Support/TestOutput.h"
#include "WidgetsFixture.h"

#include <QDir>
#include <QImage>
#include <QPalette>

namespace wendroft::test {
namespace {

using WidgetLooksTest = WidgetsFixture;

// Runs from 0 for black to 1 for white. The image must not be empty, since the sum is divided by
// its pixel count.
qreal averageLightness(const QImage& image)
{
    qreal sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    }
    return sum / (image.width() * image.height());
}

int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

// The window with the slash menu or the toolbar up, in light and dark, saved for a person to look
// at (in the temporary folder); the panels must draw their rows and follow the appearance.
TEST_F(WidgetLooksTest, PanelsDrawTheirContentInLightAndDark)
{
    struct Shot
    {
        const char* name;
        bool dark;
    };
    std::map<std::string, qreal> lightness;
    // Kept because the palette belongs to the whole application and would otherwise stay dark for
    // later tests.
    const QPalette original = QApplication::palette();
    for (const Shot shot : { Shot { "light", false }, Shot { "dark", true } }) {
        SCOPED_TRACE(shot.name);
        QApplication::setPalette(shot.dark ? darkPalette() : original);
        load(QStringLiteral("# Notes\n\nSome **bold** words to format.\n\n"));
        caretAt(QStringLiteral("format."), 7);
        type(QStringLiteral(" /"));
        ASSERT_TRUE(slashMenuIsOpen());
        // A panel still fading in would mix with what lies behind it and shift both colours and
        // lightness.
        ASSERT_TRUE(waitForFullOpacity(slashMenu()->panel()));
        const QImage menuShot = window->grab().toImage();
        wendroft::test::savePictureToLookAt(
            menuShot, QStringLiteral("slash-menu-%1.png").arg(QLatin1String(shot.name)));
        const QImage menu = slashMenu()->panel().grab().toImage();
        EXPECT_GT(distinctColours(menu), 20); // icons, titles and hints
        lightness[std::string("menu ") + shot.name] = averageLightness(menu);
        press(Qt::Key_Escape);

        select(QStringLiteral("bold words"));
        // The accessor only returns a toolbar that already exists, so the selection must have
        // created it before it is used below.
        ASSERT_NE(toolbar(), nullptr);
        toolbar()->show();
        ASSERT_TRUE(waitForFullOpacity(toolbar()->panel()));
        wendroft::test::savePictureToLookAt(
            window->grab(), QStringLiteral("toolbar-%1.png").arg(QLatin1String(shot.name)));
        const QImage bar = toolbar()->panel().grab().toImage();
        EXPECT_GT(distinctColours(bar), 10);
        lightness[std::string("toolbar ") + shot.name] = averageLightness(bar);
        toolbar()->hide();
    }
    QApplication::setPalette(original);
    // The gap must exceed 0.3, so a light menu averaging 0.9 needs a dark one below 0.6. A panel
    // that ignored the palette would give two nearly equal values and fail.
    EXPECT_LT(lightness["menu dark"] + 0.3, lightness["menu light"]);
    EXPECT_LT(lightness["toolbar dark"] + 0.3, lightness["toolbar light"]);
}

} // namespace
} // namespace wendroft::test
