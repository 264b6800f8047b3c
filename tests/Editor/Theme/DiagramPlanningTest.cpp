/*
 * Imports Markdown, styles it and inspects the DiagramMark the styler leaves on the text of a
 * diagram block. The styler builds a request from the block's source, asks the cache function for
 * an output, and records in the mark what it wants, what it can show meanwhile and how much height
 * to reserve. Requests without an output wait until takePendingRenders drains them. Settings
 * changed on the styler reach the text only with another restyle, so the tests restyle after a
 * change and then read the mark or paragraph style again.
 */
#include "StylerTestSupport.h"

#include "Editor/Theme/EditorTheme.h"

#include <QImage>

namespace wendroft {
namespace {

using test::StyledText;

// The renderer's cache, held in the test: the web page that fills it is another subsystem.
struct FakeCache
{
    QHash<DiagramRenderRequest, DiagramRenderOutput> outputs;

    BlockStyler::DiagramCache lookup()
    {
        // Captures this and reads outputs on every call, so results added later are seen by the
        // next restyle. The cache must therefore outlive the styler and stay where it is; the
        // tests declare it before the StyledText.
        return [this](const DiagramRenderRequest& request) -> std::optional<DiagramRenderOutput> {
            const auto found = outputs.constFind(request);
            // An absent entry means no render has arrived yet. A failed render is an entry of its
            // own, which keeps the styler from asking again.
            return found == outputs.cend() ? std::nullopt : std::optional(*found);
        };
    }
    void rendered(const DiagramRenderRequest& request, QSizeF size)
    {
        DiagramRenderOutput output;
        // The pixels are a dummy. Layout is checked against output.size, which is why a 4 by 4
        // image can stand for a 300 by 200 diagram.
        output.image = QImage(4, 4, QImage::Format_ARGB32);
        output.size = size;
        outputs.insert(request, output);
    }
    void failed(const DiagramRenderRequest& request)
    {
        outputs.insert(request, DiagramRenderOutput::failure(QStringLiteral("broken")));
    }
};

DiagramRenderRequest mermaid(const QString& source, bool dark = false)
{
    // The last argument is the font size. It is 0 here whatever the body size, so these requests
    // still match when a test changes the theme; math requests carry the body size instead.
    return DiagramRenderRequest(DiagramRenderKind::mermaid(), source, dark, 0);
}

DiagramMarkPtr markAt(const StyledText& styled, const QString& needle)
{
    // Gives null both when the text has no diagram attribute and when the value is of another
    // type. A missing needle fails the test inside at() and then looks at position 0.
    const auto value = styled.storage.text().attribute(kDiagramAttribute, styled.at(needle));
    return value ? value->as<DiagramMark>() : nullptr;
}

// Restores the process-wide theme after a test that changes it.
class ThemeGuard
{
public:
    // Has to be constructed before the test touches EditorTheme::current(), or the changed theme
    // is what gets saved.
    ThemeGuard()
        : m_saved(EditorTheme::current())
    { }
    // Running in the destructor, the restore also happens when a failed ASSERT returns early from
    // the test.
    ~ThemeGuard() { EditorTheme::current() = m_saved; }

private:
    EditorTheme m_saved;
};

TEST(DiagramPlanning, MathBlockSourcesLoseTheirFences)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        std::optional<QString> source;
    };
    const Case cases[] = {
        { "OneLine", "$$ x^2 $$\n", QStringLiteral("x^2") },
        { "Fenced", "$$\nE = mc^2\n$$\n", QStringLiteral("E = mc^2") },
        { "OnlyFences", "$$\n$$\n", std::nullopt },
        { "MathCodeBlock", "```math\na+b\n```\n", QStringLiteral("a+b") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StyledText styled(QString::fromUtf8(c.markdown));
        // Each document opens with its math block, so position 0 lies inside it.
        const auto value = styled.storage.text().attribute(kDiagramAttribute, 0);
        ASSERT_TRUE(value);
        const auto planned = value->as<DiagramMark>();
        ASSERT_TRUE(planned);
        // A block with nothing between its fences still gets a mark, but one without a request, so
        // it stays expanded and reserves no room. The continue keeps the checks below from
        // dereferencing the empty desired().
        if (!c.source) {
            EXPECT_FALSE(planned->desired());
            EXPECT_FALSE(planned->collapsed());
            EXPECT_EQ(planned->previewHeight(), 0);
            continue;
        }
        ASSERT_TRUE(planned->desired());
        EXPECT_EQ(planned->desired()->source, *c.source);
        EXPECT_EQ(planned->desired()->kind, DiagramRenderKind::math(true));
        // 16 is the default body size, so this relies on other tests putting the shared theme
        // back.
        EXPECT_EQ(planned->desired()->fontSize, 16);
        EXPECT_TRUE(planned->collapsed());
        EXPECT_EQ(planned->previewHeight(), 56); // the "rendering" notice
    }
}

TEST(DiagramPlanning, PreviewFitsTheColumnAndTheHeightCap)
{
    struct Case
    {
        const char* name;
        qreal bodySize;
        qreal containerWidth;
        QSizeF output;
        QSizeF expected;
    };
    // The column is the container width less 32, but at least 80: 760 gives 728, and 50 would give
    // 18, so 80 is used. Narrowing comes first, then the height cap: 1600 by 3000 becomes 728 by
    // 1365, then 640 by 1200. The cap grows with the body size, so at 20 it is 1200 * 20 / 16 =
    // 1500 and 1365 fits.
    const Case cases[] = {
        { "FitsAsItIs", 16, 760, { 300, 200 }, { 300, 200 } },
        { "NarrowedToColumn", 16, 760, { 1456, 100 }, { 728, 50 } },
        { "TallCappedAfterNarrowing", 16, 760, { 1600, 3000 }, { 640, 1200 } },
        { "ScaledWithBodySize", 20, 760, { 1600, 3000 }, { 728, 1365 } },
        { "NarrowContainerKeeps80", 16, 50, { 400, 100 }, { 80, 20 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ThemeGuard guard;
        EditorTheme::current().bodySize = c.bodySize;
        FakeCache cache;
        cache.rendered(mermaid(QStringLiteral("graph TD")), c.output);
        StyledText styled(QStringLiteral("```mermaid\ngraph TD\n```\n"), cache.lookup());
        // The constructor has already styled the text once at the default width, so the new width
        // needs a second pass to reach the mark.
        styled.styler.setContainerWidth(c.containerWidth);
        styled.restyleAll();
        const auto mark = markAt(styled, QStringLiteral("graph"));
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->shown(), mark->desired());
        EXPECT_NEAR(mark->size().width(), c.expected.width(), 0.5);
        EXPECT_NEAR(mark->size().height(), c.expected.height(), 0.5);
        EXPECT_EQ(mark->previewHeight(), mark->size().height());
    }
}

TEST(DiagramPlanning, MathIsNotScaledByTheBodySizeButIsCapped)
{
    const ThemeGuard guard;
    EditorTheme::current().bodySize = 20;
    FakeCache cache;
    // The request must carry font size 20 to match the one the styler makes at this body size;
    // with 16 the lookup would miss and no size would be set.
    cache.rendered(
        DiagramRenderRequest(DiagramRenderKind::math(true), QStringLiteral("x"), false, 20),
        { 100, 50 });
    StyledText styled(QStringLiteral("$$\nx\n$$\n"), cache.lookup());
    const auto mark = markAt(styled, QStringLiteral("x"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->size(), QSizeF(100, 50));
    styled.styler.setMaxDiagramHeight(20);
    styled.restyleAll();
    // The cap of 20 scales with the body size to 20 * 20 / 16 = 25, and halving the height from 50
    // to 25 halves the width from 100 to 50.
    EXPECT_EQ(markAt(styled, QStringLiteral("x"))->size(), QSizeF(50, 25));
}

TEST(DiagramPlanning, AvailableWidthLeavesRoomForContainersAndCalloutBoxes)
{
    FakeCache cache;
    cache.rendered(mermaid(QStringLiteral("graph")), { 2000, 100 });
    StyledText styled(
        QStringLiteral("- > [!NOTE]\n  > ```mermaid\n  > graph\n  > ```\n"), cache.lookup());
    const auto mark = markAt(styled, QStringLiteral("graph"));
    ASSERT_TRUE(mark);
    // The callout indents by 42 and the list item by 26, the callout takes another 14 on the
    // right, and 32 goes to the code block: 760 - 82 - 32 = 646.
    EXPECT_DOUBLE_EQ(mark->size().width(), 760 - (42 + 26 + 14) - 32);
}

TEST(DiagramPlanning, CollapsedAndExpandedDiagramsReserveRoomBelowTheirLastLine)
{
    FakeCache cache;
    cache.rendered(mermaid(QStringLiteral("graph TD\n  A --> B")), { 300, 200 });
    StyledText styled(
        QStringLiteral("```mermaid\ngraph TD\n  A --> B\n```\n\nAfter\n"), cache.lookup());
    // Reads the storage afresh on every call, so the collapsed value has to be taken before the
    // diagram is expanded.
    const auto spacing
        = [&](const QString& needle) { return styled.styleAt(needle)->paragraphSpacing; };
    const qreal collapsedAfter = spacing(QStringLiteral("A -->"));
    const auto collapsedLine = styled.styleAt(QStringLiteral("graph"));
    // A collapsed source stays in the storage and is hidden by style alone: nearly no line height,
    // a one-pixel font and transparent ink. Text positions are therefore the same in both states.
    EXPECT_DOUBLE_EQ(collapsedLine->maximumLineHeight, 0.01);
    EXPECT_DOUBLE_EQ(collapsedLine->minimumLineHeight, 0.01);
    EXPECT_EQ(styled.fontAt(QStringLiteral("graph")).pixelSize(), 1);
    EXPECT_EQ(styled.attributesAt(QStringLiteral("graph")).value(kForegroundColorAttribute),
        AttributeValue(QColor(Qt::transparent)));

    // Expansion is keyed by the mark's group rather than by a text range.
    styled.styler.setExpandedDiagram(markAt(styled, QStringLiteral("graph"))->group());
    styled.restyleAll();
    EXPECT_FALSE(markAt(styled, QStringLiteral("graph"))->collapsed());
    const qreal expandedAfter = spacing(QStringLiteral("A -->"));
    // Collapsed: bottom padding 12 + 200; expanded: 12 - leading / 2 + 16 + 200 + 4.
    EXPECT_DOUBLE_EQ(collapsedAfter, 12 + 200);
    // With a code font of 14 the leading is 0.36 * 14 = 5.04, so the sum is 12 - 2.52 + 220 =
    // 229.48.
    EXPECT_DOUBLE_EQ(expandedAfter, 12 - 0.36 * 14 / 2 + 220);
    EXPECT_EQ(styled.fontAt(QStringLiteral("graph")).pixelSize(), 14);
}

TEST(DiagramPlanning, EditedSourceKeepsThePreviousImageUntilItsRenderArrives)
{
    FakeCache cache;
    const DiagramRenderRequest first = mermaid(QStringLiteral("graph A"));
    cache.rendered(first, { 300, 120 });
    StyledText styled(QStringLiteral("```mermaid\ngraph A\n```\n"), cache.lookup());
    ASSERT_EQ(markAt(styled, QStringLiteral("graph"))->shown(), first);

    const int at = styled.at(QStringLiteral("A\n"));
    // One character replaces one, so the range { at, 1 } still covers the edit when it is
    // restyled.
    styled.storage.replaceCharacters({ at, 1 }, QStringLiteral("B"));
    styled.styler.restyle(
        styled.storage, { at, 1 }, std::nullopt, BlockStyler::Neighbors::Included);
    auto mark = markAt(styled, QStringLiteral("graph"));
    const DiagramRenderRequest second = mermaid(QStringLiteral("graph B"));
    EXPECT_EQ(mark->desired(), second);
    // The cache has no output for the new source, so the mark wants the second request while still
    // showing the first at its old size. This keeps the layout from jumping during typing.
    EXPECT_EQ(mark->shown(), first);
    EXPECT_EQ(mark->size(), QSizeF(300, 120));
    // Only the second request is pending, because the first was found in the cache.
    EXPECT_EQ(styled.styler.takePendingRenders(), QList { second });

    cache.failed(second);
    styled.restyleAll();
    mark = markAt(styled, QStringLiteral("graph"));
    // A failure ends the wait: the old image is dropped and the height becomes 44 for the error,
    // not the 56 of a render still under way.
    EXPECT_FALSE(mark->shown());
    EXPECT_EQ(mark->error(), QStringLiteral("broken"));
    EXPECT_EQ(mark->size(), QSizeF());
    EXPECT_EQ(mark->previewHeight(), 44);
    EXPECT_TRUE(styled.styler.takePendingRenders().isEmpty());
}

TEST(DiagramPlanning, AppearanceSwitchShowsTheOtherAppearanceUntilRendered)
{
    FakeCache cache;
    const DiagramRenderRequest light = mermaid(QStringLiteral("graph"));
    cache.rendered(light, { 100, 100 });
    StyledText styled(QStringLiteral("```mermaid\ngraph\n```\n"), cache.lookup());
    // The appearance is part of the request, so switching to dark misses the cache even though the
    // source is unchanged.
    styled.styler.setDark(true);
    styled.restyleAll();
    const auto mark = markAt(styled, QStringLiteral("graph"));
    EXPECT_EQ(mark->desired(), mermaid(QStringLiteral("graph"), true));
    EXPECT_EQ(mark->shown(), light);
}

TEST(DiagramPlanning, OneMarkObjectPerBlockAndPassAndEqualMarksAcrossPasses)
{
    StyledText styled(QStringLiteral("```mermaid\ngraph\n  A\n```\n"));
    const auto first = markAt(styled, QStringLiteral("graph"));
    EXPECT_EQ(markAt(styled, QStringLiteral("  A")).get(), first.get());
    const quint64 writes = styled.styler.attributeWrites();
    styled.restyleAll();
    // The second pass arrives at an equal mark, so nothing is written and the object already in
    // the text stays. Without comparison by value, every restyle would count as a change.
    EXPECT_EQ(styled.styler.attributeWrites(), writes);
    EXPECT_EQ(markAt(styled, QStringLiteral("graph")).get(), first.get());
    const TextRange line
        = styled.storage.text().paragraphRange({ styled.at(QStringLiteral("  A")), 0 });
    // Planning from the second line must still cover the whole block: the range starts at 0, and
    // last is the start of the block's final line. The plan makes a new object, equal to the
    // stored one but not the same.
    const auto plan = styled.styler.diagramPlan(styled.storage.text(), line,
        *blockInfo(styled.storage.text(), line.location), EditorTheme::current());
    ASSERT_TRUE(plan);
    EXPECT_NE(plan->mark.get(), first.get());
    EXPECT_TRUE(plan->mark->isEqual(*first));
    EXPECT_EQ(plan->range, (TextRange { 0, styled.storage.length() }));
    EXPECT_EQ(plan->last, line.location);
}

TEST(DiagramPlanning, PendingRendersComeOutByAscendingGroup)
{
    AttributedString text;
    // The ids are out of order on purpose. The expected 3, 7, 12 is neither document order nor
    // text order, which would put "12" before "3".
    for (const int id : { 12, 3, 7 }) {
        const auto info = std::make_shared<BlockInfo>(
            Leaf::Code { id, QStringLiteral("mermaid") }, QList<Container> {});
        text.append(AttributedString(
            QStringLiteral("graph %1\n").arg(id), { { kBlockAttribute, AttributeValue(info) } }));
        text.append(AttributedString(QStringLiteral("between\n")));
    }
    TextStorage storage;
    storage.setAttributedString(text);
    BlockStyler styler;
    styler.restyle(
        storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    EXPECT_EQ(styler.takePendingRenders(),
        (QList { mermaid(QStringLiteral("graph 3")), mermaid(QStringLiteral("graph 7")),
            mermaid(QStringLiteral("graph 12")) }));
    // Taking the requests also empties the list, so a caller gets each batch once.
    EXPECT_TRUE(styler.takePendingRenders().isEmpty());
}

TEST(DiagramPlanning, CanonicallyEquivalentSourcesMakeOneRequest)
{
    FakeCache cache;
    cache.rendered(mermaid(QStringLiteral("graph caf\u00E9")), { 100, 40 });
    // The same word with the accent as a combining mark.
    StyledText styled(QStringLiteral("```mermaid\ngraph cafe\u0301\n```\n"), cache.lookup());
    const auto mark = markAt(styled, QStringLiteral("graph"));
    ASSERT_TRUE(mark && mark->desired());
    EXPECT_EQ(*mark->desired(), mermaid(QStringLiteral("graph caf\u00E9")));
    // QHash needs equal keys to have equal hashes. If only the comparison treated the two
    // spellings as the same, the cache lookup could still miss and a second render would be
    // requested.
    EXPECT_EQ(qHash(*mark->desired()), qHash(mermaid(QStringLiteral("graph caf\u00E9"))));
    EXPECT_EQ(mark->shown(), mark->desired());
    EXPECT_TRUE(styled.styler.takePendingRenders().isEmpty());
}

} // namespace
} // namespace wendroft
