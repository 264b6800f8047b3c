/*
 * Tests the handle shown beside a block: where hovering brings it up, what its plus and its grip
 * do, the block menu, dragging and autoscroll. Hovering goes to the viewport, while presses, moves
 * and releases go to the handle, so a test hovers beside some text first to tie the handle to that
 * block. Outcomes are read back through the fixture as Markdown, selection, highlight and undo
 * count. A drag lives from press to release, and the tests that end one with Escape still send the
 * release.
 */
#include "EditorView/ViewFixture.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/Widgets/BlockHandleController.h"
#include "EditorView/Widgets/BlockHandleView.h"
#include "EditorView/Widgets/DragGhostView.h"
#include "EditorView/Widgets/DropIndicatorView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/SlashMenuController.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Support/Localization.h"
#include "Support/TestOutput.h"

#include <QMenu>
#include <QScrollBar>

namespace wendroft::test {
namespace {

class BlockHandle : public ViewFixture
{
protected:
    void SetUp() override
    {
        // Must run first: it creates the view that the widgets are installed on.
        ViewFixture::SetUp();
        EditorWidgets::install(*view);
        widgets = static_cast<EditorWidgets*>(view->widgets());
        handles = widgets->blockHandle();
    }
    void TearDown() override
    {
        // An open menu is closed while the controller and the widgets still exist; the base class
        // then destroys the controller.
        if (QMenu* menu = handles->menu())
            menu->close();
        ViewFixture::TearDown();
    }

    BlockHandleView& handle() { return *handles->handle(); }
    QPointF origin() const { return view->textContainerOrigin(); }
    qreal columnRight() const { return origin().x() + view->textContainer().width(); }

    // The pointer resting over the viewport, as the window system reports a move.
    void hoverAt(QPointF point)
    {
        // Built by hand with no button held, so it counts as hovering and doesn't depend on where
        // the real pointer is.
        QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    // The vertical middle of the line holding needle, viewport coordinates.
    qreal lineMiddle(const QString& needle) { return pointAt(needle).y(); }
    // 20 left of the column is inside the zone that shows the handle, which ends somewhere between
    // 60 and 71.
    void hoverBeside(const QString& needle) { hoverAt({ origin().x() - 20, lineMiddle(needle) }); }

    // This point and the next are in the handle's own coordinates: the plus is on its left, the
    // grip to the right of it.
    QPoint addZone() { return { 11, 12 }; }
    QPoint gripZone() { return { 34, 12 }; }
    // A point of the viewport in the handle's coordinates.
    QPoint inHandle(QPointF viewportPoint)
    {
        // Goes by way of global coordinates, and so depends on where the handle is at the time of
        // the call.
        return handle().mapFromGlobal(view->viewport()->mapToGlobal(viewportPoint)).toPoint();
    }

    // Presses the grip beside needle, moves by steps to the viewport point, releases there.
    void dragBlock(const QString& needle, QPointF to)
    {
        hoverBeside(needle);
        // A failure here leaves this helper only; the calling test goes on to its own checks.
        ASSERT_TRUE(handle().isVisible());
        const QPoint start = gripZone();
        QTest::mousePress(&handle(), Qt::LeftButton, {}, start);
        const QPoint end = inHandle(to);
        // Moves in quarters of the way, so the drag sees movement before it arrives. The fourth
        // step is exactly the point of release.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(&handle(), start + (end - start) * step / 4);
        QTest::mouseRelease(&handle(), Qt::LeftButton, {}, end);
    }

    // Returns null when hovering showed no handle, so callers assert on the result before using
    // it.
    QMenu* openMenuBeside(const QString& needle)
    {
        hoverBeside(needle);
        if (!handle().isVisible())
            return nullptr;
        QTest::mouseClick(&handle(), Qt::LeftButton, {}, gripZone());
        return handles->menu();
    }
    // Finds an action of this menu by its localized title, without looking into submenus. Null
    // means there is none, which a test can also use to show that an entry is absent.
    static QAction* item(QMenu& menu, const char* key)
    {
        const QString title = L(QString::fromUtf8(key));
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }
    std::optional<TextRange> highlight()
    {
        return static_cast<EditorLayoutManager&>(view->layoutManager()).blockHighlight();
    }

    EditorWidgets* widgets = nullptr;
    BlockHandleController* handles = nullptr;
};

TEST_F(BlockHandle, HoverZoneReachesFromLeftOfTheColumnToJustRightOfIt)
{
    load(QStringLiteral("First paragraph\n\nSecond paragraph\n"));
    struct Case
    {
        const char* name;
        bool fromLeft; // x measured from the column's left edge, else from its right edge
        qreal dx;
        qreal dy; // from the middle of the first line
        bool shown;
    };
    // Half the line's height turns a distance from its top edge into one from its middle: -half -
    // 27 is 27 above the line.
    const qreal half = view->layoutManager().lineFragmentRect(0).height() / 2;
    const Case cases[] = {
        { "SixtyLeftOfColumn", true, -60, 0, true },
        { "SeventyOneLeftOfColumn", true, -71, 0, false },
        { "InsideColumn", true, 30, 0, true },
        { "TwentyThreeRightOfColumn", false, 23, 0, true },
        { "TwentyFiveRightOfColumn", false, 25, 0, false },
        { "TwentySevenAboveLine", true, -20, -half - 27, true },
        { "TwentyNineAboveLine", true, -20, -half - 29, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row without a handle, so one left by the row before can't pass for a result
        // of this one.
        handles->hide();
        const qreal x = (c.fromLeft ? origin().x() : columnRight()) + c.dx;
        hoverAt({ x, lineMiddle(QStringLiteral("First")) + c.dy });
        EXPECT_EQ(handle().isVisible(), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(handles->unit()->range.location, 0);
        // QRect's right() is the last column inside the rectangle, so adding 1 gives the true
        // edge, which lies 6 left of the text column.
        EXPECT_EQ(handle().geometry().right() + 1, int(origin().x()) - 6);
        EXPECT_NEAR(handle().geometry().center().y(), lineMiddle(QStringLiteral("First")), 1.5);
    }
}

// Beside its first line an item's unit includes its later paragraphs, up to the start of "item
// two". Beside "more text" the unit is that paragraph alone, so both units end at the same place.
TEST_F(BlockHandle, ListItemMovesWholeButItsLaterParagraphsStandAlone)
{
    load(QStringLiteral("- item one\n\n  more text\n- item two\n"));
    hoverBeside(QStringLiteral("item one"));
    ASSERT_TRUE(handles->unit());
    EXPECT_EQ(handles->unit()->range.location, 0);
    EXPECT_EQ(handles->unit()->range.end(), indexOf(QStringLiteral("item two")));
    hoverBeside(QStringLiteral("more text"));
    ASSERT_TRUE(handles->unit());
    EXPECT_EQ(handles->unit()->range.location, indexOf(QStringLiteral("more text")));
    EXPECT_EQ(handles->unit()->range.end(), indexOf(QStringLiteral("item two")));
}

TEST_F(BlockHandle, TooShortATextShowsNoHandle)
{
    load(QString());
    hoverAt({ origin().x() - 20, origin().y() + 4 });
    EXPECT_FALSE(handle().isVisible());
}

// The new paragraph goes after the whole block, or before it with Alt, and stays in the container
// the block is in. Beside "quoted" it lands inside the quote; beside "one" it comes after the
// nested item too, which splits the list around it.
TEST_F(BlockHandle, PlusAddsASlashParagraphInTheBlocksParent)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        const char* beside;
        Qt::KeyboardModifiers modifiers;
        const char* expected;
    };
    const Case cases[] = {
        { "BelowHeading", "# Title\n\nText\n", "Title", {}, "# Title\n\n/\n\nText\n" },
        { "AboveWithAlt", "# Title\n\nText\n", "Text", Qt::AltModifier, "# Title\n\n/\n\nText\n" },
        { "InsideQuote", "> quoted\n\nafter\n", "quoted", {}, "> quoted\n>\n> /\n\nafter\n" },
        { "AfterWholeItem", "- one\n  - nested\n- two\n", "one", {},
            "- one\n  - nested\n\n/\n\n- two\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.markdown));
        hoverBeside(QString::fromUtf8(c.beside));
        ASSERT_TRUE(handle().isVisible());
        QTest::mouseClick(&handle(), Qt::LeftButton, c.modifiers, addZone());
        EXPECT_EQ(markdown(), QString::fromUtf8(c.expected));
        // The caret is right behind the slash, with the focus back in the text view and the slash
        // menu open.
        EXPECT_EQ(text().at(selection().location - 1), u'/');
        EXPECT_TRUE(view->hasFocus());
        ASSERT_TRUE(widgets->existingSlashMenu());
        EXPECT_TRUE(widgets->existingSlashMenu()->isActive());
        // Closed before the next row loads another document.
        widgets->existingSlashMenu()->close();
    }
}

TEST_F(BlockHandle, PlusBesideAnEmptyParagraphTypesTheSlashIntoIt)
{
    // A document ending in a code block gets an empty paragraph after it.
    load(QStringLiteral("```\ncode\n```\n"));
    // The text is "code\n\n", six characters, so the empty paragraph is the line feed at 5. It has
    // no text to search for, which is why its place is taken from the line's rectangle below.
    const int empty = int(text().size()) - 1;
    ASSERT_EQ(text().at(empty), u'\n');
    const qreal y = view->textGeometry()
                        .viewportRectFromContainer(view->layoutManager().lineFragmentRect(empty))
                        .center()
                        .y();
    hoverAt({ origin().x() - 20, y });
    ASSERT_TRUE(handle().isVisible());
    QTest::mouseClick(&handle(), Qt::LeftButton, {}, addZone());
    // The slash is typed into the empty paragraph that is there; no second one is added.
    EXPECT_EQ(text().mid(empty), QStringLiteral("/\n"));
    EXPECT_EQ(selection(), TextRange(empty + 1, 0));
}

TEST_F(BlockHandle, ReleasingOutsideThePlusAddsNothing)
{
    load(QStringLiteral("# Title\n\nText\n"));
    hoverBeside(QStringLiteral("Title"));
    QTest::mousePress(&handle(), Qt::LeftButton, {}, addZone());
    // Same x as the plus but far below it: a press counts only if it is also released on the plus.
    QTest::mouseMove(&handle(), { 11, 60 });
    QTest::mouseRelease(&handle(), Qt::LeftButton, {}, { 11, 60 });
    EXPECT_EQ(markdown(), QStringLiteral("# Title\n\nText\n"));
}

TEST_F(BlockHandle, GripClickOpensTheBlockMenuOverAHighlightedBlock)
{
    load(QStringLiteral("First\n\nSecond\n"));
    QMenu* menu = openMenuBeside(QStringLiteral("First"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // "First" has five characters; the sixth is the paragraph's line feed, which belongs to the
    // block.
    EXPECT_EQ(highlight(), TextRange(0, 6));
    ASSERT_NE(item(*menu, "block.turnInto"), nullptr);
    EXPECT_EQ(item(*menu, "block.turnInto")->menu()->actions().size(), 13);
    EXPECT_EQ(item(*menu, "block.calloutType"), nullptr);
    // The first block has nothing above it to change places with, so just moving down is enabled.
    EXPECT_FALSE(item(*menu, "menu.format.moveUp")->isEnabled());
    EXPECT_TRUE(item(*menu, "menu.format.moveDown")->isEnabled());
    // The menu's top may be at most 5 below the handle's bottom edge.
    EXPECT_LE(menu->geometry().top() - handle().mapToGlobal(QPoint(0, handle().height())).y(), 5);
    wendroft::test::savePictureToLookAt(menu->grab(), QStringLiteral("block-menu.png"));
    menu->close();
    // Closing the menu also clears the highlight and hides the handle.
    EXPECT_FALSE(highlight().has_value());
    EXPECT_FALSE(handle().isVisible());
}

TEST_F(BlockHandle, MoveDownIsOffAboveTheTrailingEmptyParagraph)
{
    load(QStringLiteral("First\n\nLast\n"));
    QMenu* menu = openMenuBeside(QStringLiteral("Last"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(item(*menu, "menu.format.moveUp")->isEnabled());
    EXPECT_FALSE(item(*menu, "menu.format.moveDown")->isEnabled());
    item(*menu, "menu.format.moveUp")->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("Last\n\nFirst\n"));
}

TEST_F(BlockHandle, CalloutBlocksOfferTheirKindChecked)
{
    load(QStringLiteral("> [!TIP]\n> Inside\n\nOutside\n"));
    QMenu* menu = openMenuBeside(QStringLiteral("Inside"));
    ASSERT_NE(menu, nullptr);
    QAction* type = item(*menu, "block.calloutType");
    ASSERT_NE(type, nullptr);
    // Gathers every checked kind, so the comparison also fails if a second one is checked.
    QStringList checked;
    for (QAction* kind : type->menu()->actions())
        if (kind->isChecked())
            checked << kind->text();
    EXPECT_EQ(checked, QStringList { L(QStringLiteral("callout.tip")) });
    type->menu()->actions().at(3)->trigger(); // warning
    EXPECT_EQ(markdown(), QStringLiteral("> [!WARNING]\n> Inside\n\nOutside\n"));
}

TEST_F(BlockHandle, MenuCopiesDuplicatesTurnsAndDeletes)
{
    load(QStringLiteral("```js\nlet a;\nlet b;\n```\n\nText\n"));
    QMenu* menu = openMenuBeside(QStringLiteral("let a"));
    ASSERT_NE(menu, nullptr);
    item(*menu, "block.copyMarkdown")->trigger();
    ASSERT_TRUE(clipboard);
    // A copied code block is its lines without the fences, and plain text is the one format
    // offered.
    EXPECT_EQ(clipboard->text(), QStringLiteral("let a;\nlet b;"));
    EXPECT_EQ(clipboard->formats(), QStringList { QStringLiteral("text/plain") });
    menu->close();

    // Opened anew for each command, because the one before may have changed the blocks and their
    // positions.
    menu = openMenuBeside(QStringLiteral("Text"));
    ASSERT_NE(menu, nullptr);
    item(*menu, "block.duplicate")->trigger();
    EXPECT_EQ(markdown(), QStringLiteral("```js\nlet a;\nlet b;\n```\n\nText\n\nText\n"));

    // After the duplication "Text" occurs twice. The search finds the first, so the heading is
    // made of that one and the copy stays a paragraph.
    menu = openMenuBeside(QStringLiteral("Text"));
    ASSERT_NE(menu, nullptr);
    item(*menu, "block.turnInto")->menu()->actions().at(2)->trigger(); // heading 2
    EXPECT_EQ(markdown(), QStringLiteral("```js\nlet a;\nlet b;\n```\n\n## Text\n\nText\n"));

    load(QStringLiteral("Only\n"));
    menu = openMenuBeside(QStringLiteral("Only"));
    ASSERT_NE(menu, nullptr);
    item(*menu, "block.delete")->trigger();
    // Deleting the sole block leaves an empty paragraph, not an empty text.
    EXPECT_EQ(text(), QStringLiteral("\n"));
}

TEST_F(BlockHandle, DraggingBelowTheNextBlockAndBackIsUndoneInOneStepEach)
{
    load(QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
    // 2 above the bottom of Beta's line: in its lower half, so the drop goes below Beta.
    const qreal below = view->textGeometry()
                            .viewportRectFromContainer(view->layoutManager().lineFragmentRect(
                                indexOf(QStringLiteral("Beta"))))
                            .bottom()
        - 2;
    dragBlock(QStringLiteral("Alpha"), { origin().x() + 40, below });
    EXPECT_EQ(markdown(), QStringLiteral("Beta\n\nAlpha\n\nGamma\n"));
    // The moved block ends up with the caret at its start and is highlighted, its line feed
    // included.
    EXPECT_EQ(selection(), TextRange(indexOf(QStringLiteral("Alpha")), 0));
    EXPECT_EQ(highlight(), TextRange(indexOf(QStringLiteral("Alpha")), 6));
    EXPECT_FALSE(handles->ghost());
    EXPECT_FALSE(handles->indicator()->isVisible());
    // The release that ends a drag must not count as a click on the grip.
    EXPECT_EQ(handles->menu(), nullptr);

    // In the upper half of Beta's line, so the drop goes in front of Beta.
    const qreal above = lineMiddle(QStringLiteral("Beta")) - 4;
    dragBlock(QStringLiteral("Alpha"), { origin().x() + 40, above });
    EXPECT_EQ(markdown(), QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));

    // One undo takes back one whole drag, so there is no state in between with Alpha missing or
    // doubled.
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Beta\n\nAlpha\n\nGamma\n"));
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
}

TEST_F(BlockHandle, DroppingOnTheBlocksOwnEdgesChangesNothing)
{
    load(QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
    const int steps = undoCount();
    // The drop point is in the lower half of Beta's own line, where Beta already is. Such a drop
    // must not add an undo step either.
    dragBlock(
        QStringLiteral("Beta"), { origin().x() + 40, lineMiddle(QStringLiteral("Beta")) + 3 });
    EXPECT_EQ(markdown(), QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
    EXPECT_EQ(undoCount(), steps);
}

TEST_F(BlockHandle, EscapeEndsADragWithoutChangeAndTheReleaseOpensNoMenu)
{
    load(QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
    hoverBeside(QStringLiteral("Alpha"));
    QTest::mousePress(&handle(), Qt::LeftButton, {}, gripZone());
    QTest::keyClick(view, Qt::Key_Escape); // before the threshold: ignored
    const QPoint target = inHandle({ origin().x() + 40, lineMiddle(QStringLiteral("Gamma")) + 6 });
    // 3 pixels are still under the distance that starts a drag, so this remains a press.
    QTest::mouseMove(&handle(), gripZone() + QPoint(0, 3));
    EXPECT_FALSE(handles->isDragging());
    QTest::mouseMove(&handle(), target);
    ASSERT_TRUE(handles->isDragging());
    ASSERT_TRUE(handles->ghost());
    EXPECT_TRUE(handles->indicator()->isVisible());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(handles->isDragging());
    EXPECT_FALSE(handles->ghost());
    EXPECT_FALSE(handles->indicator()->isVisible());
    // The button is still down after Escape, and further moves must not start the drag again.
    QTest::mouseMove(&handle(), target + QPoint(0, 20));
    EXPECT_FALSE(handles->isDragging());
    // The release belongs to the cancelled drag, so it neither drops the block nor opens the menu.
    QTest::mouseRelease(&handle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(handles->menu(), nullptr);
    EXPECT_EQ(markdown(), QStringLiteral("Alpha\n\nBeta\n\nGamma\n"));
}

TEST_F(BlockHandle, TallBlocksGiveAGhostOfAtMostTheCap)
{
    QString code = QStringLiteral("```\n");
    // Forty lines make the block taller than the ghost may be, so the cap is what decides its
    // height.
    for (int line = 0; line < 40; ++line)
        code += QStringLiteral("line %1\n").arg(line);
    load(code + QStringLiteral("```\n\nAfter\n"));
    hoverBeside(QStringLiteral("line 0"));
    QTest::mousePress(&handle(), Qt::LeftButton, {}, gripZone());
    QTest::mouseMove(&handle(), gripZone() + QPoint(0, 30));
    ASSERT_TRUE(handles->ghost());
    EXPECT_LE(handles->ghost()->height(), 240);
    // The lower bound shows that the ghost is cut at the cap and not merely small.
    EXPECT_GT(handles->ghost()->height(), 200);
    EXPECT_GE(handles->ghost()->x(), 0);
    // Cancels the drag before the release, so the code block stays where it is.
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::mouseRelease(&handle(), Qt::LeftButton, {}, gripZone());
}

// The step is a third of the depth into the band, at most 24, and negative upwards. 1480 is 20
// past the band's start at 1460, giving 20 / 3. 1560 is 100 past it, which would be 33.3 and is
// cut to 24. The top band starts at 1040 and works the same way upwards.
TEST_F(BlockHandle, AutoscrollStepsGrowWithDepthIntoTheBandUpToTheCap)
{
    struct Case
    {
        const char* name;
        qreal y;
        qreal step;
    };
    // The visible part runs from 1000 to 1500; the bands are 40 deep.
    const Case cases[] = {
        { "MiddleStaysPut", 1250, 0 },
        { "BandEdgeBelow", 1460, 0 },
        { "TwentyIntoBottomBand", 1480, 20.0 / 3 },
        { "SixtyPastBottomEdge", 1560, 24 },
        { "TwentyIntoTopBand", 1020, -20.0 / 3 },
        { "FarAboveTop", 900, -24 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(BlockHandleController::scrollStep(c.y, 1000, 1500), c.step);
    }
}

TEST_F(BlockHandle, HoldingTheGripNearTheBottomScrollsDownAndStopsAtTheEnd)
{
    QString many;
    for (int i = 0; i < 80; ++i)
        many += QStringLiteral("Paragraph %1\n\n").arg(i);
    load(many);
    hoverBeside(QStringLiteral("Paragraph 0"));
    QTest::mousePress(&handle(), Qt::LeftButton, {}, gripZone());
    // 10 above the viewport's bottom is inside the band that scrolls. No further move is sent, so
    // the scrolling has to go on by itself while the pointer rests.
    QTest::mouseMove(&handle(), inHandle({ origin().x(), view->viewport()->height() - 10.0 }));
    ASSERT_TRUE(handles->isDragging());
    QScrollBar* bar = view->verticalScrollBar();
    // Waiting runs the event loop, which the scrolling needs. The long limit leaves room for going
    // through all 80 paragraphs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, 60000));
    // Escape before the release, so the first paragraph isn't dropped at the end and the Markdown
    // stays the same.
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::mouseRelease(&handle(), Qt::LeftButton, {}, gripZone());
    EXPECT_EQ(markdown(), many);
}

} // namespace
} // namespace wendroft::test
