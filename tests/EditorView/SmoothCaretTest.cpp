/*
 * Checks the caret's bar at two levels. Its rectangle and its opacity over time are tested as
 * functions of their arguments, without a view; when it shows, hides, glides or jumps is tested in
 * a focused view, driven by keys, selections and focus changes.
 */
#include "EditorView/SmoothCaret.h"

#include "ViewFixture.h"

namespace wendroft {
namespace {

using test::ViewFixture;

// The inset comes off both top and bottom: 30 high with 5 gives 20, starting at 25. A height of 14
// would leave 4, so it is raised to 10 from the same top. At scale 2 a pixel is half a unit, which
// makes 9.5 an aligned edge.
TEST(SmoothCaretGeometry, BarIsTrimmedAlignedToPixelsAndNeverTooShort)
{
    struct Case
    {
        const char* name;
        QRectF caret;
        qreal inset;
        qreal scale;
        QRectF expected;
    };
    const Case cases[] = {
        { "LeftEdgeOnHalfPixels", { 10.3, 20, 1, 24 }, 0, 2, { 9.5, 20, 2, 24 } },
        { "LineSpacingSixTrimsFive", { 10, 20, 1, 30 }, 5, 1, { 9, 25, 2, 20 } },
        { "NeverShorterThanTen", { 10, 20, 1, 14 }, 5, 1, { 9, 25, 2, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmoothCaret::barRect(c.caret, c.inset, c.scale), c.expected);
    }
}

TEST(SmoothCaretBlink, SolidForHalfASecondThenFadesOrSwitches)
{
    struct Case
    {
        const char* name;
        // Time since the blink restarted. Rows written as 500 + n are n into the blinking that
        // follows the solid half second.
        qint64 ms;
        bool reduceMotion;
        qreal expected;
    };
    const Case cases[] = {
        { "SolidAfterRestart", 499, false, 1 },
        { "SolidEarlyInThePeriod", 500 + 500, false, 1 },
        { "HalfwayThroughTheFade", 500 + 624, false, 0.5 },
        { "Off", 500 + 900, false, 0 },
        { "BackOnAtThePeriodEnd", 500 + 1199, false, 1 },
        { "ReducedOnForHalfASecond", 500 + 499, true, 1 },
        { "ReducedOffWithoutFade", 500 + 500, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SmoothCaret::blinkOpacity(c.ms, c.reduceMotion), c.expected, 0.02);
    }
}

class SmoothCaretTest : public ViewFixture
{
protected:
    SmoothCaret& caret() { return view->smoothCaret(); }
};

TEST_F(SmoothCaretTest, ShortMovesGlideLongOnesAndCollapsedSelectionsJump)
{
    QString markdown = QStringLiteral("first line\n\n");
    // Puts the end of the document far from the caret, so that Ctrl+End is a long move.
    for (int i = 0; i < 80; ++i)
        markdown += QStringLiteral("paragraph %1\n\n").arg(i);
    load(markdown);
    view->setSelection(TextSelection::caret(1));
    ASSERT_TRUE(caret().isShown());

    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(caret().isGliding());

    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(caret().isGliding());

    // A selection with length hides the bar. When it collapses, the bar appears at the new caret
    // without gliding there from its old place.
    view->setSelectedRange({ 0, 4 });
    EXPECT_FALSE(caret().isShown());
    view->setSelection(TextSelection::caret(2));
    EXPECT_TRUE(caret().isShown());
    EXPECT_FALSE(caret().isGliding());
}

TEST_F(SmoothCaretTest, ReduceMotionNeverGlides)
{
    load(QStringLiteral("some text"));
    // Replaced before the caret moves, so the key press below is already judged by it.
    caret().reduceMotion = [] { return true; };
    view->setSelection(TextSelection::caret(1));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_TRUE(caret().isShown());
    EXPECT_FALSE(caret().isGliding());
}

TEST_F(SmoothCaretTest, LosingFocusHidesTheBarAndRegainingItShowsIt)
{
    load(QStringLiteral("some text"));
    view->setSelection(TextSelection::caret(1));
    ASSERT_TRUE(caret().isShown());
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    other.setFocus();
    // Activation passes through the window system and may come late, hence the waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !caret().isShown(); }));
    view->activateWindow();
    view->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caret().isShown(); }));
}

} // namespace
} // namespace wendroft
