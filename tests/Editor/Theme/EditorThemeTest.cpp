/*
 * Checks the numbers the theme supplies for layout and how user settings change them. Heading
 * sizes derive from the body size, while indents are summed over a block's chain of containers,
 * outermost first. The later tests read stored preferences into a theme and step through zoom and
 * wide layout. The themes are local objects, so the shared current theme is left alone.
 */
#include "Editor/Theme/EditorTheme.h"

#include "Support/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

Container make(Container::Kind kind, int id)
{
    Container container;
    container.id = id;
    container.kind = kind;
    return container;
}

const Container kCallout = make(Container::Kind::callout(CalloutKind::Note), 1);
const Container kQuote = make(Container::Kind::quote(), 2);
const Container kTask = make(Container::Kind::item(ItemKind::task(false)), 3);

TEST(EditorTheme, HeadingSizesScaleWithBodyAndClampTheLevel)
{
    EditorTheme theme;
    EXPECT_EQ(theme.headingSize(0), theme.headingSize(1));
    // Levels outside 1 to 6 take the nearest valid size, so 0 acts as 1 and 9 as 6.
    EXPECT_EQ(theme.headingSize(9), theme.headingSize(6));
    EXPECT_EQ(theme.headingSize(1), 28);
    theme.bodySize = 20;
    EXPECT_EQ(theme.headingSize(2), 30);
    theme.bodySize = 15;
    // Level 1 is 1.75 times the body size, and the result is not rounded: 15 * 1.75 = 26.25.
    EXPECT_EQ(theme.headingSize(1), 26.25);
}

TEST(EditorTheme, IndentsSumTheContainerChain)
{
    EXPECT_EQ(EditorTheme::containerIndent({}), 0);
    EXPECT_EQ(EditorTheme::containerLeftEdge({}, 0), 0);
    // The callout adds 42, the quote 16 and the task item 26.
    EXPECT_EQ(EditorTheme::containerIndent({ kCallout, kQuote, kTask }), 84);
    const QList<Container> taskInCallout { kCallout, kTask };
    EXPECT_EQ(EditorTheme::containerIndent(taskInCallout), 68);
    EXPECT_EQ(EditorTheme::containerLeftEdge(taskInCallout, 1), 42);
    EXPECT_EQ(EditorTheme::containerLeftEdge(taskInCallout, 0), 0);
    // The left edge sums the containers before the index, so an index past the end gives the full
    // indent of 42 + 26 = 68.
    EXPECT_EQ(EditorTheme::containerLeftEdge(taskInCallout, 5), 68);
}

TEST(EditorTheme, TailIndentCountsCalloutsAndCodeLines)
{
    const EditorTheme theme;
    EXPECT_EQ(theme.tailIndent(BlockInfo(Leaf(), {})), 0);
    EXPECT_EQ(theme.tailIndent(BlockInfo(Leaf(Leaf::Code { 5, {} }), {})), -16);
    const Container inner = make(Container::Kind::callout(CalloutKind::Tip), 9);
    // Negative values measure in from the right edge: 16 for the code line and 14 for each of the
    // two callouts.
    EXPECT_EQ(theme.tailIndent(BlockInfo(Leaf(Leaf::Code { 5, {} }), { kCallout, inner })), -44);
}

TEST(EditorTheme, PreferencesApplyPerFieldWithinTheirRanges)
{
    QTemporaryDir folder;
    // The settings live in a temporary folder, away from the user's own. The folder is declared
    // first so that it is removed only after defaults is gone.
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
    EditorTheme theme;
    theme.applyPreferences(defaults);
    EXPECT_EQ(theme, (EditorTheme { 16, 760 })) << "nothing stored";
    struct Case
    {
        const char* name;
        double bodySize;
        double contentWidth;
        EditorTheme expected;
    };
    // A value out of range is ignored, not clamped: 30 leaves the body size at 16 instead of
    // giving 28, and the width stored beside it still applies.
    constexpr Case kCases[] = {
        { "BodyTooLargeWidthTaken", 30, 1200, { 16, 1200 } },
        { "BodyTooSmallWidthTooNarrow", 11, 400, { 16, 760 } },
        { "BothInRange", 28, 480, { 28, 480 } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        defaults.setValue(Settings::kBodySize.key, c.bodySize);
        defaults.setValue(Settings::kContentWidth.key, c.contentWidth);
        // A new theme for each case keeps a value accepted earlier from passing for a default.
        EditorTheme fresh;
        fresh.applyPreferences(defaults);
        EXPECT_EQ(fresh, c.expected);
    }
}

TEST(EditorTheme, ZoomClampsAndWideLayoutToggles)
{
    EditorTheme theme { 28, 760 };
    theme.zoom(EditorTheme::Zoom::In);
    EXPECT_EQ(theme.bodySize, 28);
    theme.zoom(EditorTheme::Zoom::Reset);
    theme.zoom(EditorTheme::Zoom::Out);
    // Reset returns to 16 and one step out gives 15.
    EXPECT_EQ(theme.bodySize, 15);
    theme.toggleWideLayout();
    EXPECT_EQ(theme.contentWidth, 1040);
    theme.toggleWideLayout();
    EXPECT_EQ(theme.contentWidth, 760);
    theme.contentWidth = 900;
    theme.toggleWideLayout();
    // A width that is neither of the two presets goes to 760 first, not to 1040.
    EXPECT_EQ(theme.contentWidth, 760);
}

} // namespace
} // namespace wendroft
