/*
 * Tests the card that shows a link's destination, reached by resting the pointer on the link or by
 * clicking into it. The fixture swaps the editor's ways out, opening a URL, revealing a file and
 * presenting the link popover, for functions that record what they were given. Tests send pointer
 * moves to the viewport, wait for the card, then press its buttons and check the records, the
 * clipboard or the Markdown. As appearing and leaving run on timers, a test has to wait for the
 * card before it clicks.
 */
#include "EditorView/ViewFixture.h"

#include "EditorView/Widgets/CodeCornerController.h"
#include "EditorView/Widgets/CodeCornerView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/LinkCardController.h"
#include "EditorView/Widgets/LinkCardView.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "Support/Drain.h"
#include "Support/TestOutput.h"

#include <QLabel>
#include <QTemporaryDir>

namespace wendroft::test {
namespace {

class LinkCard : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        EditorWidgets::install(*view);
        cards = static_cast<EditorWidgets*>(view->widgets())->linkCard();
        // Recording in place of opening keeps a test run from starting a browser or file manager.
        // The functions capture the fixture, whose lists they fill.
        view->links().opener.openExternal = [this](const QUrl& url) { opened << url.toString(); };
        view->links().opener.revealFile = [this](const QString& path) { revealed << path; };
        view->services.presentLinkPopover = [this](const LinkPopoverRequest& r) { popover = r; };
    }

    // Sends the move straight to the viewport, so the real mouse pointer plays no part.
    // sendEvent() delivers at once and takes no ownership, which is why the event can live on the
    // stack.
    void hoverAt(QPointF point)
    {
        QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point),
            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
    }
    LinkCardView& card() { return *cards->card(); }
    // Rests the pointer on the link's text until its card shows.
    bool showCardFor(const QString& needle)
    {
        hoverAt(pointAt(needle));
        return QTest::qWaitFor([this] { return card().isVisible(); }, 10000);
    }

    LinkCardController* cards = nullptr;
    QStringList opened;
    QStringList revealed;
    // Stays empty until the editor asks for the popover, so a test can tell no request from a
    // request with empty fields.
    std::optional<LinkPopoverRequest> popover;
};

TEST_F(LinkCard, RestingOnALinkShowsItsDestinationUnderTheLine)
{
    load(QStringLiteral("See [the site](https://example.org/docs) now\n"));
    hoverAt(pointAt(QStringLiteral("site")));
    EXPECT_FALSE(card().isVisible()); // only after a rest
    ASSERT_TRUE(QTest::qWaitFor([this] { return card().isVisible(); }, 10000));
    EXPECT_EQ(cards->source(), LinkCardController::Source::Hover);
    EXPECT_EQ(card().label()->text(), QStringLiteral("https://example.org/docs"));
    EXPECT_EQ(card().label()->toolTip(), QStringLiteral("https://example.org/docs"));
    const QRectF link = view->textGeometry().viewRect(cards->target()->range);
    // The card sits 4 pixels under the link and starts at its left edge; the tolerance of 1 allows
    // for rounding to whole pixels.
    EXPECT_NEAR(card().y(), link.bottom() + 4, 1);
    EXPECT_NEAR(card().x(), link.left(), 1);
    EXPECT_EQ(card().size(), card().preferredSize());
    wendroft::test::savePictureToLookAt(card().grab(), QStringLiteral("link-card.png"));

    // Leaving both link and card hides it after a grace period.
    hoverAt(pointAt(QStringLiteral("See")));
    EXPECT_TRUE(card().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !card().isVisible(); }, 10000));
}

// Neither the card nor the code corner may keep pointing into a document that was replaced.
TEST_F(LinkCard, ANewDocumentHidesTheCardAndTheCodeCorner)
{
    load(QStringLiteral("See [the site](https://example.org/docs) now\n\n```js\nlet a;\n```\n"));
    ASSERT_TRUE(showCardFor(QStringLiteral("site")));
    CodeCornerController& corners = *static_cast<EditorWidgets*>(view->widgets())->codeCorner();
    // Resting on code brings up its corner bar without moving the caret, so link card and bar both
    // have state to clear when the next document arrives.
    hoverAt(pointAt(QStringLiteral("let a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return corners.corner()->isVisible(); }, 5000));

    load(QStringLiteral("plain\n"));
    // Checked right after load() with no wait: replacing the document must not leave the card up
    // for its usual grace period.
    EXPECT_FALSE(card().isVisible());
    EXPECT_FALSE(corners.corner()->isVisible());
    // Hiding the bar is not enough; the controller must also drop the block it was showing.
    EXPECT_FALSE(corners.current());
}

TEST_F(LinkCard, SelectionsShowNoCard)
{
    load(QStringLiteral("See [the site](https://example.org) now\n"));
    select(QStringLiteral("See"));
    hoverAt(pointAt(QStringLiteral("site")));
    // Without this wait the check below would pass even if a card were on its way, as none appears
    // before the delay is over.
    ASSERT_TRUE(test::waitPastTimersOf(LinkCardController::kShowDelayMs));
    EXPECT_FALSE(card().isVisible());
}

TEST_F(LinkCard, LongDestinationsAreCutInTheMiddle)
{
    // 20 + 200 + 4 = 224 characters, too long for the label, with a recognisable start and end
    // that must survive the cut.
    const QString url
        = QStringLiteral("https://example.org/") + QString(200, u'a') + QStringLiteral("/end");
    card().setURL(url);
    EXPECT_EQ(card().label()->width(), LinkCardView::kMaxLabelWidth);
    EXPECT_TRUE(card().label()->text().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(card().label()->text().endsWith(QStringLiteral("/end")));
    EXPECT_EQ(card().label()->toolTip(), url);
    // The remove button's width is read from the button and is not part of the fixed 137 pixels.
    EXPECT_EQ(card().preferredSize().width(),
        LinkCardView::kMaxLabelWidth + 137 + card().removeButton()->width());
}

TEST_F(LinkCard, ButtonsOpenCopyEditAndRemove)
{
    load(QStringLiteral("# See [the site](https://example.org) now\n"));
    ASSERT_TRUE(showCardFor(QStringLiteral("site")));
    QTest::mouseClick(card().copyButton(), Qt::LeftButton);
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://example.org"));
    EXPECT_TRUE(card().copyButton()->isOn());
    // Copying leaves the card open, so its confirmation can be seen; the other three buttons close
    // it, which is why the card is brought up again before each.
    EXPECT_TRUE(card().isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !card().copyButton()->isOn(); }, 10000));

    QTest::mouseClick(card().openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList { QStringLiteral("https://example.org") });
    EXPECT_FALSE(card().isVisible());

    ASSERT_TRUE(showCardFor(QStringLiteral("site")));
    QTest::mouseClick(card().editButton(), Qt::LeftButton);
    ASSERT_TRUE(popover.has_value());
    EXPECT_EQ(popover->existingURL, QStringLiteral("https://example.org"));
    EXPECT_FALSE(card().isVisible());

    ASSERT_TRUE(showCardFor(QStringLiteral("site")));
    QTest::mouseClick(card().removeButton(), Qt::LeftButton);
    // Removing the link keeps its text and the heading around it, and a single undo restores both
    // brackets and destination.
    EXPECT_EQ(markdown(), QStringLiteral("# See the site now\n"));
    EXPECT_FALSE(card().isVisible());
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("# See [the site](https://example.org) now\n"));
}

TEST_F(LinkCard, OpeningALocalFileRevealsItAndLaunchesNothing)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile script(folder.filePath(QStringLiteral("run.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    // Loaded with a document address because the relative run.sh is resolved against the
    // document's folder. That doc.md itself does not exist does not matter here.
    controller->load(QStringLiteral("Try [this](run.sh) later\n"),
        QUrl::fromLocalFile(folder.path() + QStringLiteral("/doc.md")));
    ASSERT_TRUE(showCardFor(QStringLiteral("this")));
    QTest::mouseClick(card().openButton(), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(revealed, QStringList { script.fileName() });
}

TEST_F(LinkCard, ClickIntoALinkShowsACardThatFollowsTheCaret)
{
    load(QStringLiteral("See [the site](https://example.org) now and more text\n"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("site")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return card().isVisible(); }, 10000));
    // The pointer rests on the link too, but the click makes the caret the source, and the card
    // then depends on where the caret goes.
    EXPECT_EQ(cards->source(), LinkCardController::Source::Caret);
    caretAt(QStringLiteral("the"));
    EXPECT_TRUE(card().isVisible());
    caretAt(QStringLiteral("more"));
    EXPECT_FALSE(card().isVisible());

    // Elsewhere in the link, so that the two clicks make no double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(QStringLiteral("the")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return card().isVisible(); }, 10000));
    // Typing hides the card at once, although the caret is still inside the link.
    QTest::keyClicks(view, QStringLiteral("x"));
    EXPECT_FALSE(card().isVisible());
}

} // namespace
} // namespace wendroft::test
