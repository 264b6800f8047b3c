/*
 * Checks the markers that the layout manager reports and draws for list items: numbers, bullet
 * shapes, sizes, checkbox hits and painted colours, and lastly the placeholder on a blank line.
 * Most tests load Markdown, which also styles it, then ask for the markers of the whole text and
 * compare their geometry or use it to choose points to click or pixels to read. Text positions are
 * looked up by searching the stored text, since importing removes the Markdown syntax.
 */
#include "DrawingFixture.h"

#include "Appearance/Palette.h"

namespace wendroft::test {

namespace {

// Keeps the text of numbered markers in their order and drops other shapes, so the bullets nested
// in a case below don't disturb its expected list.
QStringList numbers(const std::vector<ListMarker>& markers)
{
    QStringList texts;
    for (const ListMarker& marker : markers) {
        if (marker.shape == ListMarker::Shape::Number)
            texts.append(marker.text);
    }
    return texts;
}

} // namespace

using EditorLayoutMarkers = DrawingFixture;

TEST_F(EditorLayoutMarkers, OrderedItemsCountFromTheirListsStart)
{
    struct Case
    {
        const char* markdown;
        QStringList numbers;
    };
    // Nested bullets and a second paragraph inside an item don't interrupt the count. A paragraph
    // between lists does, so the second list starts from its own 7, and so does a change from "."
    // to ")", which opens a new list in Markdown.
    const QList<Case> cases {
        { "3. a\n4. b\n5. c\n", { "3.", "4.", "5." } },
        { "3) a\n4) b\n5) c\n", { "3)", "4)", "5)" } },
        { "1. a\n   - inner\n   - inner two\n\n     more of it\n2. b\n3. c\n",
            { "1.", "2.", "3." } },
        { "3. a\n4. b\n\nbetween\n\n7. c\n8. d\n", { "3.", "4.", "7.", "8." } },
        { "1. a\n2. b\n3) c\n4) d\n", { "1.", "2.", "3)", "4)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        load(QString::fromUtf8(c.markdown));
        // The last item alone first, with nothing known yet: its number comes from walking back.
        const int lastItem = int(storage.string().lastIndexOf(u'\n', storage.length() - 2)) + 1;
        // The search above starts one character before the end to pass over the closing newline.
        // In "a\nb\nc\n" it starts at 4, finds the newline at 3 and gives 4, the start of "c". A
        // range of one character there must still yield the item's marker.
        const QStringList last = numbers(manager.listMarkers({ lastItem, 1 }, {}));
        ASSERT_EQ(last.size(), 1);
        EXPECT_EQ(last.front(), c.numbers.back());
        // Asked after the single item, so this also shows that the earlier partial query leaves
        // the full count right.
        EXPECT_EQ(numbers(manager.listMarkers(everything(), {})), c.numbers);
    }
}

TEST_F(EditorLayoutMarkers, BulletShapesFollowTheListDepth)
{
    load(QStringLiteral("- one\n  - two\n    - three\n      - four\n\n> - quoted\n"));
    std::vector<ListMarker::Shape> shapes;
    for (const ListMarker& marker : manager.listMarkers(everything(), {}))
        shapes.push_back(marker.shape);
    using Shape = ListMarker::Shape;
    // The shapes repeat after three levels, so the fourth is a disc again. The quoted bullet is a
    // disc too, because the quote around it adds no list depth.
    EXPECT_EQ(shapes,
        (std::vector<Shape> { Shape::Disc, Shape::Ring, Shape::Square, Shape::Disc, Shape::Disc }));
    const std::vector<ListMarker> markers = manager.listMarkers(everything(), {});
    EXPECT_DOUBLE_EQ(markers[0].rect.width(), 6);
    EXPECT_DOUBLE_EQ(markers[1].rect.width(), 5.4);
    EXPECT_DOUBLE_EQ(markers[2].rect.width(), 5);
}

TEST_F(EditorLayoutMarkers, MarkersScaleWithTheItemsFont)
{
    struct Case
    {
        qreal bodySize;
        qreal numberRight;
        qreal bulletCentre;
        qreal boxLeft;
        qreal boxSide;
    };
    // The second row is the first times 20 / 16, or 1.25: 21 becomes 26.25 and 15 becomes 18.75.
    for (const Case& c : { Case { 16, 21, 12, 4, 15 }, Case { 20, 26.25, 15, 5, 18.75 } }) {
        SCOPED_TRACE(c.bodySize);
        // The theme is shared by the whole program. TearDown puts back the copy that the fixture
        // took when it was built. The size must change before load, which styles the text.
        EditorTheme::current().bodySize = c.bodySize;
        styler.reset();
        load(QStringLiteral("1. one\n\ntext\n\n- two\n\ntext\n\n- [ ] three\n"));
        const QPointF origin(30, 10);
        const std::vector<ListMarker> markers = manager.listMarkers(everything(), origin);
        ASSERT_EQ(markers.size(), 3u);
        // The origin is added to the marker's place in the column, so at size 16 the number ends
        // at 30 + 21 = 51.
        EXPECT_NEAR(markers[0].rect.right(), 30 + c.numberRight, 1e-9);
        EXPECT_NEAR(markers[1].rect.center().x(), 30 + c.bulletCentre, 1e-9);
        EXPECT_NEAR(markers[2].rect.left(), 30 + c.boxLeft, 1e-9);
        EXPECT_NEAR(markers[2].rect.width(), c.boxSide, 1e-9);
        // Every marker sits on the centre line of its item's first line.
        const int item = at(QStringLiteral("two"));
        const qreal baseline
            = 10 + manager.lineFragmentRect(item).top() + manager.locationForGlyph(item).y();
        // With y growing downwards, the centre lies above the baseline by 0.34 of the font size,
        // which is 5.44 at 16 and 6.8 at 20.
        EXPECT_NEAR(markers[1].rect.center().y(), baseline - 0.34 * c.bodySize, 1e-9);
    }
}

TEST_F(EditorLayoutMarkers, CheckboxClicksHitWithinFivePointsOfTheBox)
{
    load(QStringLiteral("- [ ] short task\n- [x] a task long enough to wrap onto a second line of "
                        "the six hundred point column, which takes quite a few words to fill\n"
                        "  - [ ] nested task\n"));
    const std::vector<ListMarker> markers = manager.listMarkers(everything(), {});
    ASSERT_EQ(markers.size(), 3u);
    const int wrapped = at(QStringLiteral("a task"));
    const QRectF secondLine = manager.lineFragmentRect(at(QStringLiteral("fill")));
    // Without a wrap the second-line case below would click on the box itself and prove nothing.
    ASSERT_GT(secondLine.top(), manager.lineFragmentRect(wrapped).top()) << "the task must wrap";
    struct Case
    {
        const char* name;
        QPointF point;
        std::optional<int> hit;
    };
    const QRectF first = markers[0].rect;
    const QRectF nested = markers[2].rect;
    // A hit is the text position where the item starts, so the first item gives 0. Points 4 and 6
    // pt away lie on either side of the 5 pt limit. The second-line point is in the box's column
    // but too far below it.
    const QList<Case> cases {
        { "inside", first.center(), 0 },
        { "4 pt left of the box", { first.left() - 4, first.center().y() }, 0 },
        { "6 pt left of the box", { first.left() - 6, first.center().y() }, std::nullopt },
        { "4 pt right of the box", { first.right() + 4, first.center().y() }, 0 },
        { "6 pt below the box", { first.center().x(), first.bottom() + 6 }, std::nullopt },
        { "second line of a wrapped task",
            { markers[1].rect.center().x(), secondLine.center().y() }, std::nullopt },
        { "nested item", nested.center(), at(QStringLiteral("nested task")) },
        { "text of the item", { 300, first.center().y() }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager.taskCheckbox(c.point), c.hit);
    }
}

TEST_F(EditorLayoutMarkers, CheckedAndUncheckedBoxesLookDifferent)
{
    load(QStringLiteral("- [x] done\n- [ ] open\n"));
    const std::vector<ListMarker> markers = manager.listMarkers(everything(), {});
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_TRUE(markers[0].checked);
    EXPECT_FALSE(markers[1].checked);
    // Drawn at one point per pixel, so rectangles taken with a zero origin also serve as pixel
    // positions.
    const QImage picture = paint({ 200, 80 });
    const QColor brand = Palette::brand()->resolved(false);
    // Read 3.5 pt in from the corner, on the box's fill and away from its edge. The open box is
    // read at its centre, where the canvas must show through.
    const QPoint checkedCorner = (markers[0].rect.topLeft() + QPointF(3.5, 3.5)).toPoint();
    const QPoint openCentre = markers[1].rect.center().toPoint();
    EXPECT_EQ(picture.pixelColor(checkedCorner).rgb(), brand.rgb());
    EXPECT_EQ(picture.pixelColor(openCentre).rgb(), Palette::canvas()->resolved(false).rgb());
}

TEST_F(EditorLayoutMarkers, PlaceholderDrawsOnlyInsideTheText)
{
    // Built by hand because blank lines in Markdown only separate blocks. The text is "Title" and
    // three newlines, 8 characters long.
    loadModel({ { QStringLiteral("Title"), BlockInfo::plain() }, { QString(), BlockInfo::plain() },
        { QString(), BlockInfo::plain() } });
    const QImage empty = paint({ 300, 120 });
    // Position 8 is just past the last character, so the picture must stay exactly as it was.
    manager.setPlaceholder(
        EditorLayoutManager::Placeholder { storage.length(), QStringLiteral("Write here") });
    EXPECT_EQ(paint({ 300, 120 }), empty);

    // The first newline is at 5, so this gives 6, the start of the empty second paragraph.
    const int blank = int(storage.string().indexOf(u'\n')) + 1;
    manager.setPlaceholder(
        EditorLayoutManager::Placeholder { blank, QStringLiteral("Write here") });
    const QImage hinted = paint({ 300, 120 });
    const QRectF line = manager.lineFragmentUsedRect(blank);
    const QColor placeholder = Palette::textPlaceholder()->resolved(false);
    bool found = false;
    // One pixel in the exact colour is enough. Antialiased edges blend with the canvas and don't
    // match, so the search covers the line's full height and stops at the first match.
    for (int y = int(line.top()); y < int(line.bottom()) && !found; ++y) {
        for (int x = 0; x < 120 && !found; ++x)
            found = hinted.pixelColor(x, y).rgb() == placeholder.rgb();
    }
    EXPECT_TRUE(found) << "no pixel in the placeholder colour on the blank line";
}

} // namespace wendroft::test
