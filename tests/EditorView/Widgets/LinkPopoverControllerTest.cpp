/*
 * Opens the link popover through the editor's own command, drives it with synthetic keys and
 * clicks, and reads the result back from the document. Each test loads Markdown, places a
 * selection or the caret, calls open() and keeps the popover in a QPointer. It then closes the
 * popover by key or button and calls isGone() before it checks the Markdown and the focus.
 */
#include "EditorView/ViewFixture.h"

#include "EditorView/Widgets/LinkPopoverController.h"
#include "Support/TestOutput.h"

#include <QLineEdit>
#include <QPushButton>

namespace wendroft::test {
namespace {

// The link command of a real editor, answered through the popover it shows.
class LinkPopover : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        LinkPopoverController::install(*view);
    }

    LinkPopoverController* open()
    {
        view->performCommand(Command { "editLink:", 0, {} });
        auto* popover = qobject_cast<LinkPopoverController*>(QApplication::activePopupWidget());
        if (popover) {
            // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
            // returning void. Callers get null when no popup is active or it is of another type,
            // so they assert on the result.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        }
        return popover;
    }
    // The popover deletes itself once closed.
    static bool isGone(const QPointer<LinkPopoverController>& popover)
    {
        // A deferred deletion waits for an event loop, and none runs between two statements of a
        // test. The null receiver delivers the pending deletions of all objects, so the QPointer
        // is cleared before it is read.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return popover.isNull();
    }
};

TEST_F(LinkPopover, TypedAddressLinksTheSelectionOnReturn)
{
    load(QStringLiteral("Read this twice\n"));
    select(QStringLiteral("this"));
    QPointer<LinkPopoverController> popover = open();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->field()->text(), QString());
    EXPECT_FALSE(popover->removeButton()->isVisible());
    EXPECT_EQ(popover->height(), LinkPopoverController::kHeight);
    EXPECT_GE(popover->width(), LinkPopoverController::kMinimumWidth);
    const QRect anchor = popover->geometry();
    EXPECT_NEAR(
        anchor.top(), view->viewport()->mapToGlobal(pointAt(QStringLiteral("this"))).y(), 30);
    QTest::keyClicks(popover->field(), QStringLiteral("example.com"));
    QTest::keyClick(popover->field(), Qt::Key_Return);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Read [this](https://example.com) twice\n"));
    EXPECT_TRUE(view->hasFocus());
}

TEST_F(LinkPopover, ExistingLinkShowsItsAddressSelectedAndCanBeChangedOrRemoved)
{
    load(QStringLiteral("Go [the site](https://a.org) now\n"));
    caretAt(QStringLiteral("site"));
    QPointer<LinkPopoverController> popover = open();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->field()->text(), QStringLiteral("https://a.org"));
    EXPECT_EQ(popover->field()->selectedText(), QStringLiteral("https://a.org"));
    EXPECT_TRUE(popover->removeButton()->isVisible());
    wendroft::test::savePictureToLookAt(popover->grab(), QStringLiteral("link-popover.png"));
    // The whole address is selected, so the typing replaces it instead of adding to it.
    QTest::keyClicks(popover->field(), QStringLiteral("b.org"));
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://b.org) now\n"));

    caretAt(QStringLiteral("site"));
    popover = open();
    ASSERT_TRUE(popover);
    QTest::mouseClick(popover->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Go the site now\n"));
    EXPECT_TRUE(view->hasFocus());
    // One undo takes back the removal alone; the earlier change to b.org stays.
    view->undo();
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://b.org) now\n"));
}

TEST_F(LinkPopover, EscapeClosesWithoutChangingAnything)
{
    load(QStringLiteral("Go [the site](https://a.org) now\n"));
    caretAt(QStringLiteral("site"));
    // Counted before the popover opens, so a step left by opening it or by typing in it would
    // show.
    const int steps = undoCount();
    QPointer<LinkPopoverController> popover = open();
    ASSERT_TRUE(popover);
    QTest::keyClicks(popover->field(), QStringLiteral("other.org"));
    QTest::keyClick(popover->field(), Qt::Key_Escape);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Go [the site](https://a.org) now\n"));
    EXPECT_EQ(undoCount(), steps);
    EXPECT_TRUE(view->hasFocus());
}

} // namespace
} // namespace wendroft::test
