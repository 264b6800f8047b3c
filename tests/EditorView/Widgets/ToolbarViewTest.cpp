/*
 * Checks the toolbar as its owner uses it: where its buttons stand, what their tooltips say, how a
 * text style turns them on, and which callback a click reaches. Layout is compared in exact
 * pixels, relative to the block button's width. State flows in through setState, which takes the
 * block's title, the inline style and the link flag; clicks flow out through onAction and
 * onBlockMenu.
 */
#include "EditorView/Widgets/ToolbarView.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(ToolbarView, LaysTheButtonsOutAtFixedPlaces)
{
    const ToolbarView bar;
    // The width is asked for, not fixed, so the other positions are offsets from it. With a width
    // of 78, Bold stands at x = 95 and the bar is 364 wide.
    const int bw = ToolbarView::blockButtonWidth();
    EXPECT_GE(bw, 78);
    EXPECT_EQ(bar.preferredSize(), QSize(bw + 286, 36));
    EXPECT_EQ(bar.blockButton().geometry(), QRect(6, 4, bw, 28));
    struct Case
    {
        ToolbarAction action;
        // Offset from the block button's width. Neighbours are 32 apart, 30 for the button and 2
        // for the gap: 17, 49, 81. Link ends at 239, the separator follows at 244 and Assistant at
        // 250; it ends at 280, which leaves a margin of 6 up to 286.
        int x;
        const char* symbol;
        bool toggle;
    };
    const Case cases[] = {
        { ToolbarAction::Bold, 17, "bold", true },
        { ToolbarAction::Italic, 49, "italic", true },
        { ToolbarAction::Underline, 81, "underline", true },
        { ToolbarAction::Strike, 113, "strikethrough", true },
        { ToolbarAction::Code, 145, "chevron.left.forwardslash.chevron.right", true },
        { ToolbarAction::Highlight, 177, "highlighter", true },
        { ToolbarAction::Link, 209, "link", true },
        { ToolbarAction::Assistant, 250, "sparkles", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const ToolbarButton& button = bar.button(c.action);
        EXPECT_EQ(button.geometry(), QRect(bw + c.x, 4, 30, 28));
        EXPECT_EQ(button.content(), ToolbarButton::Content::symbol(QString::fromLatin1(c.symbol)));
        EXPECT_EQ(button.isToggle(), c.toggle);
    }
    EXPECT_EQ(bar.separators(), std::vector<int>({ bw + 11, bw + 244 }));
}

TEST(ToolbarView, TooltipsShowTheMenusShortcutAfterTwoSpaces)
{
    const ToolbarView bar;
    EXPECT_EQ(bar.button(ToolbarAction::Bold).toolTip(),
        L(QStringLiteral("menu.format.bold")) + QStringLiteral("  Ctrl+B"));
    EXPECT_EQ(
        bar.button(ToolbarAction::Strike).accessibilityHelp(), QStringLiteral("Ctrl+Shift+X"));
    // Without a shortcut the tooltip is the bare label, with no trailing spaces.
    EXPECT_EQ(bar.button(ToolbarAction::Assistant).toolTip(), L(QStringLiteral("toolbar.ai")));
    EXPECT_EQ(bar.blockButton().accessibilityLabel(), L(QStringLiteral("toolbar.blockType")));
}

TEST(ToolbarView, StateTurnsOnExactlyTheTogglesWhoseStyleIsSet)
{
    struct Case
    {
        const char* name;
        InlineStyle style;
        bool link;
        std::vector<ToolbarAction> on;
    };
    const Case cases[] = {
        { "bold and italic", InlineStyleFlag::Bold | InlineStyleFlag::Italic, false,
            { ToolbarAction::Bold, ToolbarAction::Italic } },
        { "code alone", InlineStyleFlag::Code, false, { ToolbarAction::Code } },
        { "strike and highlight, linked",
            InlineStyleFlag::Strikethrough | InlineStyleFlag::Highlight, true,
            { ToolbarAction::Strike, ToolbarAction::Highlight, ToolbarAction::Link } },
        { "nothing", InlineStyle(), false, {} },
    };
    // One bar serves all cases in turn, so setState must also turn buttons off: "code alone" comes
    // after "bold and italic" and expects both of those off again.
    ToolbarView bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setState(QStringLiteral("Quote"), c.style, c.link);
        EXPECT_EQ(bar.blockButton().title(), QStringLiteral("Quote"));
        for (const ToolbarAction action : kAllToolbarActions) {
            SCOPED_TRACE(int(action));
            // Assistant is in none of the lists, so no style may turn it on.
            EXPECT_EQ(bar.button(action).isOn(), std::ranges::count(c.on, action) == 1);
        }
    }
}

TEST(ToolbarView, ButtonsReportTheirActionToTheOwner)
{
    ToolbarView bar;
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    std::vector<ToolbarAction> actions;
    ToolbarButton* opened = nullptr;
    bar.onAction = [&](ToolbarAction action) { actions.push_back(action); };
    bar.onBlockMenu = [&](ToolbarButton& button) { opened = &button; };
    QTest::mouseClick(&bar.button(ToolbarAction::Italic), Qt::LeftButton);
    QTest::mouseClick(&bar.button(ToolbarAction::Assistant), Qt::LeftButton);
    // The block button reports through onBlockMenu alone, so the list of actions stays at two. The
    // callback gets the button itself, which is why the addresses are compared below.
    QTest::mouseClick(&bar.blockButton(), Qt::LeftButton);
    EXPECT_EQ(
        actions, std::vector<ToolbarAction>({ ToolbarAction::Italic, ToolbarAction::Assistant }));
    EXPECT_EQ(opened, &bar.blockButton());
}

} // namespace
} // namespace wendroft
