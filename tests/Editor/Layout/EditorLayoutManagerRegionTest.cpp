/*
 * Checks which boxes and bars the layout manager derives from the block information on paragraphs,
 * and where it places them. Some tests build paragraphs by hand with loadModel, giving each a leaf
 * and a list of containers from the outside in, while others load Markdown. The manager's
 * regions() gathers neighbouring paragraphs of one container or leaf into a Region, and
 * regionFrame() turns a Region and an origin into a rectangle. Later tests look blocks up by
 * character position, edit the text between two queries and compare paintings with and without a
 * highlight.
 */
#include "DrawingFixture.h"

#include "Appearance/Palette.h"
#include "Editor/Theme/DiagramMark.h"

namespace wendroft::test {

namespace {

// The id tells code blocks apart: paragraphs given the same one form a single box.
Leaf code(int id)
{
    return Leaf::Code { id, QString() };
}

// Asks the variant which alternative it holds without reading it. Tests assert this before
// std::get, which throws on another alternative.
template <typename Kind> bool is(const Region& region)
{
    return std::holds_alternative<Kind>(region.kind);
}

} // namespace

using EditorLayoutRegions = DrawingFixture;

// The alias gives these tests a suite name of their own while they use the fixture unchanged.
TEST_F(EditorLayoutRegions, NestedContainersDrawOutermostFirstAndLeafFramesLast)
{
    // The plain paragraph yields no region. The other two share callout 1, quote 2 and code block
    // 3, so three regions come out, not six.
    loadModel({ { QStringLiteral("before"), BlockInfo::plain() },
        { QStringLiteral("let x = 1"), block(code(3), { callout(1), quote(2) }) },
        { QStringLiteral("let y = 2"), block(code(3), { callout(1), quote(2) }) } });
    const std::vector<Region> regions = manager.regions(everything());
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_TRUE(is<CalloutRegion>(regions[0]));
    EXPECT_EQ(regions[0].level, 0);
    EXPECT_TRUE(is<QuoteRegion>(regions[1]));
    EXPECT_EQ(regions[1].level, 1);
    ASSERT_TRUE(is<LeafBoxRegion>(regions[2]));
    EXPECT_TRUE(std::get<LeafBoxRegion>(regions[2].kind).isCode);
    for (const Region& region : regions) {
        EXPECT_EQ(region.first.location, at(QStringLiteral("let x")));
        EXPECT_EQ(region.last.location, at(QStringLiteral("let y")));
    }
    const QPointF origin(20, 30);
    // With the origin at x = 20 and a column of 600, the callout runs from 20 to 620. The code box
    // inside it runs from 20 + 42 + 16 = 78 to 620 - 14 = 606.
    EXPECT_DOUBLE_EQ(manager.regionFrame(regions[0], origin).right(), 20 + 600);
    EXPECT_DOUBLE_EQ(manager.regionFrame(regions[0], origin).left(), 20);
    EXPECT_DOUBLE_EQ(manager.regionFrame(regions[2], origin).right(), 20 + 600 - 14);
    EXPECT_DOUBLE_EQ(manager.regionFrame(regions[2], origin).left(), 20 + 42 + 16);
    const QRectF bar = manager.regionFrame(regions[1], origin);
    // The quote is drawn as a bar 3 wide, here from 63 to 66, and so left of the code box that
    // starts at 78.
    EXPECT_DOUBLE_EQ(bar.left(), 20 + 42 + 1);
    EXPECT_DOUBLE_EQ(bar.width(), 3);
}

TEST_F(EditorLayoutRegions, BoxInsetsFollowTheOpeningCalloutsAndCodeBlocks)
{
    struct Case
    {
        const char* name;
        QList<ModelParagraph> paragraphs;
        // The distance from a region's frame up to the top of the text on its own first line, so
        // it does not depend on where the paragraph lies.
        QList<qreal> topInsets; // per region in drawing order
        QList<qreal> rightInsets;
    };
    // When two callouts open at one paragraph, the outer frame needs room for both: its inset is
    // 24 - 3.6 = 20.4 against 8.4 for the inner, which puts its top 12 higher. A code block gets
    // 12 - 0.36 * 14 / 2 = 9.48, both at the start of the text and inside a callout. A surrounding
    // callout takes 14 off the right side.
    const QList<Case> cases {
        { "callout in a callout opening at one paragraph",
            { { QStringLiteral("before"), BlockInfo::plain() },
                { QStringLiteral("inside"),
                    block(Leaf::Paragraph {}, { callout(1), callout(2, CalloutKind::Tip) }) } },
            { 24 - 3.6, 12 - 3.6 }, { 0, 14 } },
        { "code block at the text's start",
            { { QStringLiteral("inside"), block(code(4)) },
                { QStringLiteral("second"), block(code(4)) } },
            { 12 - 0.36 * 14 / 2 }, { 0 } },
        { "code block in a callout after a paragraph of it",
            { { QStringLiteral("opening"), block(Leaf::Paragraph {}, { callout(1) }) },
                { QStringLiteral("inside"), block(code(4), { callout(1) }) } },
            { 12 - 3.6, 12 - 0.36 * 14 / 2 }, { 0, 14 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadModel(c.paragraphs);
        const std::vector<Region> regions = manager.regions(everything());
        // Stops here on a wrong count, because the loop below indexes the regions by the expected
        // insets.
        ASSERT_EQ(qsizetype(regions.size()), c.topInsets.size());
        for (qsizetype i = 0; i < c.topInsets.size(); ++i) {
            const Region& region = regions[std::size_t(i)];
            const QRectF frame = manager.regionFrame(region, {});
            const qreal firstUsedTop = manager.lineFragmentUsedRect(region.first.location).top();
            // The top insets come from fractions such as 3.6, so a tiny rounding difference is
            // allowed.
            EXPECT_NEAR(firstUsedTop - frame.top(), c.topInsets[i], 1e-9) << "region " << i;
            EXPECT_DOUBLE_EQ(600 - frame.right(), c.rightInsets[i]) << "region " << i;
        }
    }
}

TEST_F(EditorLayoutRegions, EachContainerGivesOneRegionAtItsFullExtent)
{
    // Quotes 1 and 2 touch but have different ids, so they stay apart. The three paragraphs with
    // id 5 join into one region, which makes three in all.
    loadModel({ { QStringLiteral("first quote"), block(Leaf::Paragraph {}, { quote(1) }) },
        { QStringLiteral("second quote"), block(Leaf::Paragraph {}, { quote(2) }) },
        { QStringLiteral("third a"), block(Leaf::Paragraph {}, { quote(5) }) },
        { QStringLiteral("third b"), block(Leaf::Paragraph {}, { quote(5) }) },
        { QStringLiteral("third c"), block(Leaf::Paragraph {}, { quote(5) }) } });
    const std::vector<Region> all = manager.regions(everything());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].first.location, at(QStringLiteral("third a")));
    EXPECT_EQ(all[2].last.location, at(QStringLiteral("third c")));

    // Only the last paragraph is being drawn: the bar still reaches up to the quote's start.
    const std::vector<Region> tail = manager.regions({ at(QStringLiteral("third c")), 3 });
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0].first.location, at(QStringLiteral("third a")));
    const QRectF bar = manager.regionFrame(tail[0], {});
    // The bar stops 1 short of the text's used height at both ends.
    EXPECT_NEAR(
        bar.top(), manager.lineFragmentUsedRect(at(QStringLiteral("third a"))).top() + 1, 1e-9);
    EXPECT_NEAR(bar.bottom(),
        manager.lineFragmentUsedRect(at(QStringLiteral("third c"))).bottom() - 1, 1e-9);
}

TEST_F(EditorLayoutRegions, TextsWithoutBlocksDrawNothing)
{
    load(QString());
    EXPECT_TRUE(manager.regions(everything()).empty());
    const QImage plain = paint({ 200, 60 });
    // The highlight names four characters of a text that has none, and the painting must come out
    // unchanged.
    manager.setBlockHighlight(TextRange { 0, 4 });
    EXPECT_EQ(plain, paint({ 200, 60 }));
    // Text set straight into the storage carries no block attribute on its paragraph, and that too
    // must give no regions.
    storage.setAttributedString(AttributedString(QStringLiteral("no model at all\n")));
    EXPECT_TRUE(manager.regions(everything()).empty());
}

TEST_F(EditorLayoutRegions, DiagramBlocksGetDiagramRegionsAndNoCodeBox)
{
    // Four blocks give three regions: the diagram, the code block and the raw HTML box, which is a
    // leaf box with isCode false. The table gets none.
    load(QStringLiteral("```mermaid\ngraph TD\nA-->B\n```\n\n```swift\nlet x = 1\n```\n\n"
                        "<div>\nraw\n</div>\n\n| head | more |\n|---|---|\n| cellx | celly |\n"));
    const std::vector<Region> regions = manager.regions(everything());
    ASSERT_EQ(regions.size(), 3u);
    ASSERT_TRUE(is<DiagramRegion>(regions[0]));
    EXPECT_TRUE(std::get<DiagramRegion>(regions[0].kind).mark);
    ASSERT_TRUE(is<LeafBoxRegion>(regions[1]));
    EXPECT_TRUE(std::get<LeafBoxRegion>(regions[1].kind).isCode);
    ASSERT_TRUE(is<LeafBoxRegion>(regions[2]));
    EXPECT_FALSE(std::get<LeafBoxRegion>(regions[2].kind).isCode);

    const auto code = manager.codeBox(at(QStringLiteral("x = 1")), {});
    ASSERT_TRUE(code);
    EXPECT_EQ(code->range.location, at(QStringLiteral("let x")));
    EXPECT_EQ(code->rect, manager.regionFrame(regions[1], {}));
    // codeBox() answers for code alone, so the HTML box and the table give nothing. Neither does
    // the position just past the last character.
    EXPECT_FALSE(manager.codeBox(at(QStringLiteral("raw")), {}));
    EXPECT_FALSE(manager.codeBox(at(QStringLiteral("cellx")), {}));
    EXPECT_FALSE(manager.codeBox(storage.length(), {}));

    // Asked for at the second source line, the box still covers the whole block, from the start of
    // its first paragraph to the end of its last.
    const auto diagram = manager.diagramBox(at(QStringLiteral("A-->B")), {});
    ASSERT_TRUE(diagram);
    EXPECT_EQ(diagram->range,
        TextRange(regions[0].first.location, regions[0].last.end() - regions[0].first.location));
    EXPECT_EQ(diagram->rect.height(), diagram->mark->previewHeight());
    EXPECT_FALSE(manager.diagramBox(at(QStringLiteral("let x")), {}));
}

TEST_F(EditorLayoutRegions, AnEditForgetsTheExtentsFoundBefore)
{
    loadModel({ { QStringLiteral("line one"), block(code(4)) },
        { QStringLiteral("line two"), block(code(4)) },
        { QStringLiteral("after"), BlockInfo::plain() } });
    // This first query matters: it makes the manager work out the block's extent before the edit,
    // so an extent kept from then would show up below as "line two".
    ASSERT_EQ(manager.regions(everything()).front().last.location, at(QStringLiteral("line two")));
    // The new paragraph goes in at the start of "after" with code id 4, so it continues the block
    // above it.
    storage.insert(
        AttributedString(QStringLiteral("line three\n"), { { kBlockAttribute, block(code(4)) } }),
        at(QStringLiteral("after")));
    restyle();
    EXPECT_EQ(
        manager.regions(everything()).front().last.location, at(QStringLiteral("line three")));
}

TEST_F(EditorLayoutRegions, FramesKeepAMinimumHeight)
{
    loadModel(
        { { QString(), block(code(4)) }, { QString(), block(Leaf::Paragraph {}, { quote(2) }) } });
    // Both paragraphs are empty and give their frames little text height to build on. A quote's
    // bar must still be at least 4 high and the code box at least 8.
    for (const Region& region : manager.regions(everything())) {
        SCOPED_TRACE(region.level);
        EXPECT_GE(manager.regionFrame(region, {}).height(), is<QuoteRegion>(region) ? 4 : 8);
    }
}

TEST_F(EditorLayoutRegions, HighlightSpansTheColumnOnlyWhenItsGlyphsAreDrawn)
{
    load(QStringLiteral("First paragraph.\n\nSecond paragraph.\n"));
    const QImage plain = paint({ 640, 120 });
    // The range covers just the word "Second", yet the pixel at x = 604, far right of it, must
    // change: the tint spans the column. The first paragraph's line at the same x must not change.
    manager.setBlockHighlight(TextRange { at(QStringLiteral("Second")), 6 });
    const QImage highlighted = paint({ 640, 120 });
    const QRectF used = manager.lineFragmentUsedRect(at(QStringLiteral("Second")));
    const QColor tint = highlighted.pixelColor(604, int(used.center().y()));
    EXPECT_NE(tint, plain.pixelColor(604, int(used.center().y())));
    EXPECT_EQ(highlighted.pixelColor(604, int(manager.lineFragmentUsedRect(0).center().y())),
        plain.pixelColor(604, int(manager.lineFragmentUsedRect(0).center().y())));

    // A range that starts beyond the end of the text replaces the earlier highlight and draws
    // nothing, so the whole image matches the plain one again.
    manager.setBlockHighlight(TextRange { storage.length() + 5, 3 });
    EXPECT_EQ(paint({ 640, 120 }), plain);
}

} // namespace wendroft::test
