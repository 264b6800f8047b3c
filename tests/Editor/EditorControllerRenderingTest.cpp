/*
 * Checks when the editor asks for diagram renders, cancels them and applies their results, and how
 * it expands diagrams and keeps the scroll position. The fixture joins a controller to a renderer
 * with fake pages and to a hand-driven clock, so a delayed step happens only when a test fires its
 * delay. Tests load Markdown, stand in for the layout manager or the renderer by calling the
 * rendering object directly, then read the pending timers, the outstanding requests or the diagram
 * marks. Timers are looked up by their delay, so the delay constants tell them apart.
 */
#include "Editor/EditorController.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "ControllerTestSupport.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/FakeRenderPage.h"
#include "Editor/Theme/DiagramMark.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::find;
using test::typeAt;

// Holds two diagrams of different kinds with ordinary text before, between and after them, so a
// test can move from one to the other or select out of a diagram into a paragraph.
const QString kMermaid = u"Intro\n\n```mermaid\ngraph TD\nA-->B\n```\n\nMiddle\n\n"
                         u"```drawio\n<mxfile/>\n```\n\nEnd\n"_s;

// A controller whose renderer never finishes on its own and whose timers fire by hand.
class RenderingTest : public ::testing::Test
{
protected:
    RenderingTest()
        : renderer(std::make_unique<testing::FakeRenderPageFactory>(),
            std::make_unique<testing::FakeRenderClock>())
        , controller(renderer, clock)
    { }

    // Gives null where the text carries no diagram mark. The callers here dereference the result
    // unchecked, so the location they pass must lie inside a diagram's source.
    DiagramMarkPtr markAt(int location)
    {
        const auto value = controller.storage().text().attribute(kDiagramAttribute, location);
        return value ? value->as<DiagramMark>() : nullptr;
    }

    // What the layout manager does when it draws the preview of the block at location.
    DiagramRenderRequest drawPreview(int location)
    {
        // The request is copied before it is sent, so the caller can still name the old render
        // after an edit has changed what the mark desires.
        const DiagramRenderRequest request = *markAt(location)->desired();
        controller.rendering().renderDiagram(request, DiagramRenderPriority::Urgent);
        return request;
    }

    // The controller is constructed from the renderer and the clock, and members are built in
    // declaration order and destroyed in reverse. Both must therefore stay declared above it.
    DiagramRenderer renderer;
    testing::FakeRenderClock clock;
    EditorController controller;
};

TEST_F(RenderingTest, StaleRequestsAreCancelledAQuarterSecondAfterTheLastKeystroke)
{
    controller.load(kMermaid);
    const int source = find(controller, u"A-->B"_s);
    const DiagramRenderRequest first = drawPreview(source);
    EXPECT_EQ(controller.rendering().outstandingDiagrams(), QSet { first });

    // Offset 5 is just after A-->B, and the next letter goes one further, so the source ends up as
    // A-->BCD. Each edit makes the drawn request stale, but the flush timer is restarted, not
    // doubled.
    typeAt(controller, source + 5, u"C"_s);
    EXPECT_EQ(clock.pending(EditorRendering::kRenderFlushDelayMs), 1);
    typeAt(controller, source + 6, u"D"_s);
    EXPECT_EQ(clock.pending(EditorRendering::kRenderFlushDelayMs), 1) << "each pass restarts it";
    EXPECT_EQ(controller.rendering().outstandingDiagrams(), QSet { first })
        << "not before the flush";

    clock.fire(EditorRendering::kRenderFlushDelayMs);
    // The stale request is gone and no new one replaces it, because nothing has drawn the edited
    // preview yet. The mark already desires the new source.
    EXPECT_TRUE(controller.rendering().outstandingDiagrams().isEmpty());
    EXPECT_EQ(markAt(source)->desired()->source, u"graph TD\nA-->BCD"_s);
}

TEST_F(RenderingTest, BackgroundTabCancelsAndRequestsNothing)
{
    controller.load(kMermaid);
    const int source = find(controller, u"A-->B"_s);
    drawPreview(source);
    controller.setRenderingActive(false);
    EXPECT_TRUE(controller.rendering().outstandingDiagrams().isEmpty());
    // Drawing while inactive is ignored, not queued: after reactivation the single outstanding
    // request comes from the draw that follows.
    drawPreview(source);
    EXPECT_TRUE(controller.rendering().outstandingDiagrams().isEmpty());
    controller.setRenderingActive(true);
    drawPreview(source);
    EXPECT_EQ(controller.rendering().outstandingDiagrams().size(), 1);
}

TEST_F(RenderingTest, OffscreenControllerRequestsEveryRenderOnLoading)
{
    // Must be set before the load, since the requests are expected straight after it, without any
    // drawing.
    controller.rendersOffscreen = true;
    controller.load(kMermaid);
    QSet<QString> sources;
    for (const DiagramRenderRequest& request : controller.rendering().outstandingDiagrams())
        sources.insert(request.source);
    EXPECT_EQ(sources, (QSet { u"graph TD\nA-->B"_s, u"<mxfile/>"_s }));
}

TEST_F(RenderingTest, ArrivalsWithinThirtyMillisecondsAreAppliedTogether)
{
    controller.load(kMermaid);
    const DiagramRenderRequest mermaid = drawPreview(find(controller, u"A-->B"_s));
    const DiagramRenderRequest drawio = drawPreview(find(controller, u"<mxfile"_s));
    controller.rendering().diagramDidRender(mermaid);
    controller.rendering().diagramDidRender(drawio);
    EXPECT_EQ(clock.pending(EditorRendering::kArrivalCoalesceMs), 1);
    // An arrival leaves the outstanding set at once; only applying it to the text waits for the
    // timer.
    EXPECT_TRUE(controller.rendering().outstandingDiagrams().isEmpty());
    clock.fire(EditorRendering::kArrivalCoalesceMs);
    controller.rendering().diagramDidRender(mermaid);
    EXPECT_EQ(clock.pending(EditorRendering::kArrivalCoalesceMs), 1) << "a new batch";
}

TEST_F(RenderingTest, ImagesLoadedTogetherAreFlushedOnceAndGoneOnesIgnored)
{
    controller.load(u"![a](a.png)\n\n![b](b.png)\n"_s);
    QList<const TextAttachment*> images;
    // Runs without an attachment are reported too, with an empty value, so the value is tested
    // before the cast.
    controller.storage().text().enumerateAttribute(kAttachmentAttribute,
        TextRange { 0, controller.storage().length() },
        [&](const std::optional<AttributeValue>& value, TextRange, bool&) {
            if (const auto image = value ? value->as<ImageAttachment>() : nullptr)
                images.append(image.get());
        });
    ASSERT_EQ(images.size(), 2);
    controller.rendering().imageDidLoad(images[0]);
    controller.rendering().imageDidLoad(images[1]);
    EXPECT_EQ(clock.pending(EditorRendering::kArrivalCoalesceMs), 1);
    // Replaces the text while the batch is still waiting, so the flush has to cope with images the
    // text no longer has.
    controller.load(u"gone\n"_s);
    clock.fire(EditorRendering::kArrivalCoalesceMs);
    EXPECT_EQ(clock.pending(EditorRendering::kArrivalCoalesceMs), 0);
}

TEST_F(RenderingTest, CaretInADiagramExpandsItAndLeavingCollapsesIt)
{
    controller.load(kMermaid);
    const int mermaid = find(controller, u"A-->B"_s);
    const int drawio = find(controller, u"<mxfile"_s);
    TextView& view = *controller.textView();
    ASSERT_TRUE(markAt(mermaid)->collapsed());

    view.setSelection(TextSelection::caret(mermaid + 1));
    EXPECT_FALSE(markAt(mermaid)->collapsed());
    EXPECT_EQ(controller.styler().expandedDiagram(), markAt(mermaid)->group());

    view.setSelection(TextSelection::caret(drawio + 1));
    EXPECT_TRUE(markAt(mermaid)->collapsed());
    EXPECT_FALSE(markAt(drawio)->collapsed());

    // A wholly selected drawing is not expanded; a selection leaving a block focuses nothing.
    const TextRange wholeDrawing { drawio, int(u"<mxfile/>\n"_s.size()) };
    view.setSelection(TextSelection::of(wholeDrawing));
    EXPECT_TRUE(markAt(drawio)->collapsed());
    // Runs from the mermaid source to two characters into Middle, so it starts in one block and
    // ends in another.
    view.setSelection(
        TextSelection::of(TextRange { mermaid, find(controller, u"Middle"_s) - mermaid + 2 }));
    EXPECT_EQ(controller.styler().expandedDiagram(), std::nullopt);
}

TEST_F(RenderingTest, ColumnWidthChangesReLayOutDiagramsOnceTheyPause)
{
    controller.load(kMermaid);
    const qreal width = controller.container().width();
    // A change of 0.3 is too small to count as a new width and starts no timer.
    controller.container().setSize(QSizeF(width + 0.3, TextContainer::kUnlimited));
    controller.containerWidthDidChange();
    EXPECT_EQ(clock.pending(EditorRendering::kWidthSettleMs), 0);

    controller.container().setSize(QSizeF(width - 100, TextContainer::kUnlimited));
    controller.containerWidthDidChange();
    controller.container().setSize(QSizeF(width - 120, TextContainer::kUnlimited));
    controller.containerWidthDidChange();
    EXPECT_EQ(clock.pending(EditorRendering::kWidthSettleMs), 1);
    clock.fire(EditorRendering::kWidthSettleMs);
    // Two changes came before the pause, and only the last width, 120 less than at the start,
    // reaches the styler.
    EXPECT_EQ(controller.styler().containerWidth(), width - 120);
}

TEST_F(RenderingTest, AnchorKeepsTheFirstVisibleLineWhenTextAboveGrows)
{
    QString markdown;
    for (int i = 0; i < 120; ++i)
        markdown += QStringLiteral("Line %1\n\n").arg(i);
    controller.load(markdown);
    TextView& view = *controller.textView();
    view.resize(600, 300);
    EXPECT_FALSE(controller.scrolling().scrollAnchor()) << "at the top there is nothing to keep";

    LayoutManager& layout = controller.layoutManager();
    // Lays out the whole text before scrolling and measuring, so the line positions compared below
    // are final ones.
    layout.ensureLayout(TextRange { 0, controller.storage().length() });
    view.verticalScrollBar()->setValue(900);
    const auto anchor = controller.scrolling().scrollAnchor();
    ASSERT_TRUE(anchor);
    const qreal before = layout.lineFragmentRect(anchor->location).top();
    QFont big = view.font();
    big.setPixelSize(60);
    controller.storage().addAttribute(kFontAttribute, AttributeValue(big), TextRange { 0, 40 });
    layout.ensureLayout(TextRange { 0, controller.storage().length() });
    const qreal after = layout.lineFragmentRect(anchor->location).top();
    ASSERT_GT(after, before + 20) << "the text above grew";

    controller.scrolling().restoreScroll(anchor);
    // The anchor line's new distance from the top of the viewport. It must match the offset
    // recorded before the growth, within the scroll bar's rounding to whole pixels.
    const qreal top = after + view.textContainerOrigin().y() - view.verticalScrollBar()->value();
    EXPECT_NEAR(top, anchor->offset, 1);
}

} // namespace
} // namespace wendroft
