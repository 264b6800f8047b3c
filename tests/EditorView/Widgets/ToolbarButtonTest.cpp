/*
 * Drives a toolbar button with simulated mouse events and reads back its click count, on state,
 * accessible texts and painted colours. SetUp puts a new symbol button into a shown window before
 * each test, and its onClick callback raises the counter that the click tests compare. Tables of
 * cases reuse that one button, so a case sets again whatever the one before it changed. Painting
 * is judged by counting the distinct colours of a grabbed image, without a reference picture.
 */
#include "EditorView/Widgets/ToolbarButton.h"
#include "Support/QtPrinters.h"
#include "Support/WindowActivation.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// A button in a window of its own, counting its clicks.
class ToolbarButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.resize(200, 80);
        button
            = new ToolbarButton(ToolbarButton::Content::symbol(QStringLiteral("bold")), 30, &host);
        button->move(20, 20);
        button->onClick = [this] { ++clicks; };
        host.show();
        // The wait is fatal on failure: a test body runs only once the window is on screen and can
        // take mouse events.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // The colours inside the button, its rounded corners left out.
    static QSet<QRgb> innerColours(ToolbarButton& target)
    {
        const QImage image = target.grab().toImage();
        QSet<QRgb> colours;
        // A grab is measured in device pixels, so the margin of 4 is scaled too: at a ratio of 2
        // the loops skip 8 pixels on each side.
        const qreal ratio = image.devicePixelRatio();
        for (int y = int(4 * ratio); y < image.height() - int(4 * ratio); ++y) {
            for (int x = int(4 * ratio); x < image.width() - int(4 * ratio); ++x)
                colours.insert(image.pixel(x, y));
        }
        return colours;
    }

    // The host is the button's parent and deletes it, so the plain pointer below needs no delete.
    QWidget host;
    ToolbarButton* button = nullptr;
    int clicks = 0;
};

TEST_F(ToolbarButtonTest, ClicksOnlyWhenReleasedInside)
{
    struct Case
    {
        const char* name;
        // Must not be empty, because the release happens at its last point.
        std::vector<QPoint> path; // pointer positions after the press, in the button
        int clicks;
    };
    // The button is 30 wide, so x = 15 is its middle and x = 60 lies 30 beyond its right edge.
    const QPoint inside(15, 14);
    const QPoint outside(60, 14);
    const Case cases[] = {
        { "released inside", { inside }, 1 },
        { "released outside", { outside }, 0 },
        { "dragged out and back", { outside, inside }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        QTest::mousePress(button, Qt::LeftButton, {}, inside);
        EXPECT_TRUE(button->isDown());
        for (const QPoint& point : c.path) {
            QTest::mouseMove(button, point);
            // The pressed look follows the pointer while the mouse button is held. Dragged out and
            // back, isDown goes true, false, true, and the release then counts as one click.
            EXPECT_EQ(button->isDown(), point == inside);
        }
        QTest::mouseRelease(button, Qt::LeftButton, {}, c.path.back());
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(clicks, c.clicks);
    }
}

TEST_F(ToolbarButtonTest, AClickLeavesTheOnStateToTheOwner)
{
    button->setToggle(true);
    button->setOn(true);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(15, 14));
    EXPECT_EQ(clicks, 1);
    // The click was reported but didn't flip the state: only setOn changes it, and isChecked
    // follows.
    EXPECT_TRUE(button->isOn());
    EXPECT_TRUE(button->isChecked()); // what assistive technology reads
    button->setOn(false);
    EXPECT_FALSE(button->isChecked());
}

TEST_F(ToolbarButtonTest, AccessibleTextsComeFromTheTooltip)
{
    struct Case
    {
        const char* name;
        const char* tooltip;
        const char* title;
        // No value means there is no such text, while Qt's own accessibleName and
        // accessibleDescription give an empty string for it.
        std::optional<QString> label;
        std::optional<QString> help;
    };
    const Case cases[] = {
        { "label and shortcut", "Bold  Ctrl+B", "", QStringLiteral("Bold"),
            QStringLiteral("Ctrl+B") },
        { "label alone", "Writing assistant", "", QStringLiteral("Writing assistant"),
            std::nullopt },
        { "title without tooltip", "", "Heading 1", QStringLiteral("Heading 1"), std::nullopt },
        { "neither", "", "", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are set in each case, empty ones included, so nothing is left from the case
        // before. The two spaces split "Bold  Ctrl+B" into label and help; the single space in
        // "Writing assistant" splits nothing.
        button->setTitle(QString::fromLatin1(c.title));
        button->setToolTip(QString::fromLatin1(c.tooltip));
        EXPECT_EQ(button->accessibilityLabel(), c.label);
        EXPECT_EQ(button->accessibilityHelp(), c.help);
        EXPECT_EQ(button->accessibleName(), c.label.value_or(QString()));
        EXPECT_EQ(button->accessibleDescription(), c.help.value_or(QString()));
    }
}

TEST_F(ToolbarButtonTest, AMissingSymbolDrawsOnlyTheBackground)
{
    button->setOn(true);
    EXPECT_GT(innerColours(*button).size(), 1);
    button->setContent(ToolbarButton::Content::symbol(QStringLiteral("no.such.symbol")));
    // With no symbol to draw, one flat colour is left inside the corners, even in the on state.
    EXPECT_EQ(innerColours(*button).size(), 1);
}

TEST_F(ToolbarButtonTest, TextContentBecomesTheTitle)
{
    const ToolbarButton titled(ToolbarButton::Content::title(QStringLiteral("Quote")), 80);
    EXPECT_EQ(titled.title(), QStringLiteral("Quote"));
    EXPECT_EQ(titled.accessibilityLabel(), QStringLiteral("Quote"));
    EXPECT_EQ(titled.size(), QSize(80, ToolbarButton::kHeight));
    EXPECT_TRUE(button->title().isEmpty());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}

} // namespace
} // namespace wendroft
