/*
 * Checks the rectangle the view gives for a text range: the glyphs for a range with text, a narrow
 * strip for a caret, and nothing for an empty document. Positions past the end fall back to the
 * last character, and scrolling shifts the result.
 */
#include "ViewFixture.h"

#include <QScrollBar>

namespace wendroft::test {
namespace {

using MarkdownTextViewRectTest = ViewFixture;

TEST_F(MarkdownTextViewRectTest, RangesGiveTheirGlyphsAndCaretsAnAnchor)
{
    load(QStringLiteral("Hello world\n"));
    const int length = int(text().size());
    const int world = indexOf(QStringLiteral("world"));
    const QRectF glyphs = view->textGeometry().viewRect({ world, 5 });
    EXPECT_GT(glyphs.width(), 10);
    EXPECT_GT(glyphs.height(), 5);
    struct Case
    {
        const char* name;
        TextRange range;
        qreal left; // where the rect starts
    };
    // The text has 12 characters, so positions 17 and 12 both fall back to the line feed at 11,
    // whose left edge is the right edge of "world".
    const Case cases[] = {
        { "a caret", { world, 0 }, glyphs.left() },
        // Past the end: at the last character, the line feed after "world".
        { "a caret past the end", { length + 5, 0 }, glyphs.right() },
        { "a range past the end", { length, 3 }, glyphs.right() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF rect = view->textGeometry().viewRect(c.range);
        EXPECT_EQ(rect.width(), 2);
        EXPECT_NEAR(rect.left(), c.left, 0.5);
        EXPECT_EQ(rect.top(), glyphs.top());
    }
}

TEST_F(MarkdownTextViewRectTest, FollowsTheColumnAndTheScroll)
{
    QString lines;
    for (int i = 0; i < 80; ++i)
        lines += QStringLiteral("line %1\n\n").arg(i);
    load(lines);
    const int at = indexOf(QStringLiteral("line 40"));
    const QRectF before = view->textGeometry().viewRect({ at, 4 });
    EXPECT_GE(before.left(), view->textContainerOrigin().x());
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 30);
    // Scrolling down by 30 moves the text up by 30.
    EXPECT_EQ(view->textGeometry().viewRect({ at, 4 }), before.translated(0, -30));
}

TEST_F(MarkdownTextViewRectTest, AnEmptyTextHasNoRect)
{
    EXPECT_TRUE(view->textGeometry().viewRect({ 0, 0 }).isNull());
}

} // namespace
} // namespace wendroft::test
