/*
 * Checks how a window's frame changes when a side pane opens and when it closes again. Both tests
 * run a table of cases through functions that take plain numbers and rectangles, so no window is
 * created. Opening may yield a wider frame; closing takes the widening made earlier, as a width
 * and a shift of the left edge, and yields a narrower frame with the part of that widening still
 * to give back. No value means that the frame stays as it is.
 */
#include "Workspace/PaneLayout.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(PaneLayout, OpeningAPaneWidensTheWindowOnlyAsFarAsTheEditorNeeds)
{
    using Motion = PaneLayout::Motion;
    using Side = PaneLayout::PaneSide;
    const QRect screen(0, 0, 1600, 1000);
    struct Case
    {
        const char* name;
        QRect frame;
        int need;
        int editorWidth;
        Side side;
        Motion motion;
        std::optional<QRect> expected;
    };
    // The expected widths fit an editor kept at 860: in the first case 1000 - 200 leaves 800, so
    // the window grows by 60. In ClampedIntoTheScreen the frame would end at 1650, so it moves
    // left by 50.
    const Case cases[] = {
        { "OutlineGrowsToTheRight", { 100, 50, 1200, 700 }, 200, 1000, Side::Trailing,
            Motion::Animated, QRect(100, 50, 1260, 700) },
        { "AWideEditorMakesTheRoom", { 100, 50, 1400, 700 }, 200, 1200, Side::Trailing,
            Motion::Animated, std::nullopt },
        { "AnimatedSidebarGrowsToTheLeft", { 100, 50, 1200, 700 }, 200, 960, Side::Leading,
            Motion::Animated, QRect(0, 50, 1300, 700) },
        { "ImmediateChangeGrowsEvenly", { 100, 50, 1200, 700 }, 200, 960, Side::Leading,
            Motion::Immediate, QRect(50, 50, 1300, 700) },
        { "ClampedIntoTheScreen", { 550, 50, 1000, 700 }, 200, 960, Side::Trailing,
            Motion::Animated, QRect(500, 50, 1100, 700) },
        { "TheScreenLimitsTheGrowth", { 0, 0, 1550, 700 }, 200, 960, Side::Leading,
            Motion::Immediate, QRect(0, 0, 1600, 700) },
        { "AFullScreenWidthNeverChanges", { 0, 0, 1600, 700 }, 200, 700, Side::Trailing,
            Motion::Animated, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            PaneLayout::widenedFrame(c.frame, screen, c.need, c.editorWidth, c.side, c.motion),
            c.expected);
    }
}

TEST(PaneLayout, ClosingAPaneGivesBackWhatTheEditorCanSpare)
{
    using Widening = PaneLayout::Widening;
    struct Case
    {
        const char* name;
        QRect frame;
        int paneWidth;
        int editorWidth;
        Widening widening;
        std::optional<QRect> expected;
        std::optional<Widening> left;
    };
    // In the second case 700 + 200 is 40 above 860, so 40 of the 100 goes back with the same share
    // of the shift, 20 of 50; 60 and -30 remain.
    const Case cases[] = {
        { "AllOfItBackToTheOldPlace", { 50, 50, 1300, 700 }, 200, 860, { 100, -50 },
            QRect(100, 50, 1200, 700), std::nullopt },
        { "PartOfItWhenTheEditorIsNarrow", { 50, 50, 1300, 700 }, 200, 700, { 100, -50 },
            QRect(70, 50, 1260, 700), Widening { 60, -30 } },
        { "NeverBelowTheMinimumWidth", { 0, 0, 520, 700 }, 300, 860, { 100, 0 },
            QRect(0, 0, 480, 700), Widening { 60, 0 } },
        { "NothingWhenTheEditorHasNoRoomToSpare", { 0, 0, 1000, 700 }, 200, 500, { 100, 0 },
            std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto narrowed
            = PaneLayout::narrowedFrame(c.frame, 480, c.paneWidth, c.editorWidth, c.widening);
        EXPECT_EQ(narrowed ? std::optional(narrowed->frame) : std::nullopt, c.expected);
        EXPECT_EQ(narrowed ? narrowed->left : std::nullopt, c.left);
    }
}

} // namespace
} // namespace wendroft
