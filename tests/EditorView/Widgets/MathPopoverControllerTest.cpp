/*
 * Drives the inline formula popover over a real editor and renderer, from the first key to the
 * resulting Markdown. The popover is reached by the insert command followed by current(), or by
 * editFormula() on a formula already in the text. Typing reaches the renderer in two stages: after
 * a pause requested() takes the field's text, and later a preview or a message arrives. The
 * preview test waits on these stages separately, since rendering is asynchronous. The renderer is
 * shared by the tests of the suite and deleted after the last one.
 */
#include "EditorView/ViewFixture.h"

#include "Editor/Layout/DiagramRenderer.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Widgets/MathPopoverController.h"
#include "Support/TestOutput.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace wendroft::test {
namespace {

// Real formulas of a real editor, rendered by the shared renderer's web page.
class MathPopover : public ViewFixture
{
protected:
    static constexpr int kRenderWaitMs = 120'000; // the first render starts the web engine

    void SetUp() override
    {
        ViewFixture::SetUp();
        MathPopoverController::install(*view);
    }
    // The renderer's web page must go before the application's web profile does.
    static void TearDownTestSuite() { delete &DiagramRenderer::shared(); }

    // Only finds a popover that is already up; it opens nothing.
    MathPopoverController* current()
    {
        auto* popover = qobject_cast<MathPopoverController*>(QApplication::activePopupWidget());
        if (popover) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        }
        return popover;
    }
    MathPopoverController* editFormula()
    {
        // An inline formula takes one object replacement character, U+FFFC, in the text. The first
        // one found is edited, so the document must hold a formula.
        view->math().edit(indexOf(QString(QChar(0xFFFC))));
        return current();
    }
    static bool isGone(const QPointer<MathPopoverController>& popover)
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return popover.isNull();
    }
    static bool showsPreview(const MathPopoverController& popover)
    {
        return !popover.preview()->pixmap().isNull();
    }
};

TEST_F(MathPopover, NewFormulaIsAppliedNormalisedWithItsDollarEscaped)
{
    load(QStringLiteral("Price here\n"));
    // The caret stands before the space, so the formula lands between "Price" and " here".
    caretAt(QStringLiteral(" here"));
    view->performCommand(Command { "insertInlineMath:", 0, {} });
    QPointer<MathPopoverController> popover = current();
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->removeButton()->isVisible());
    EXPECT_EQ(popover->size(), MathPopoverController::kSize);
    // An unescaped dollar would end the formula early, so a$b is written as a\$b between the
    // delimiters.
    QTest::keyClicks(popover->field(), QStringLiteral("a$b"));
    QTest::keyClick(popover->field(), Qt::Key_Return);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Price$a\\$b$ here\n"));
}

TEST_F(MathPopover, ExistingFormulaPreviewsAtOnceAndFollowsTyping)
{
    load(QStringLiteral("Sum $x^2$ here\n"));
    QPointer<MathPopoverController> popover = editFormula();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->field()->selectedText(), QStringLiteral("x^2"));
    EXPECT_TRUE(popover->removeButton()->isVisible());
    // Fatal, because the next lines dereference the request.
    ASSERT_TRUE(popover->requested());
    EXPECT_EQ(popover->requested()->source, QStringLiteral("x^2"));
    EXPECT_FALSE(popover->requested()->kind.display());
    EXPECT_EQ(popover->requested()->fontSize, 22);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPreview(*popover); }, kRenderWaitMs));
    wendroft::test::savePictureToLookAt(popover->grab(), QStringLiteral("math-popover.png"));

    // The request follows the text only after a pause in typing.
    QTest::keyClick(popover->field(), Qt::Key_End);
    QTest::keyClicks(popover->field(), QStringLiteral("+\\frac{"));
    EXPECT_EQ(popover->requested()->source, QStringLiteral("x^2"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return popover->requested()->source == QStringLiteral("x^2+\\frac{"); }, 5000));
    // The open brace leaves the formula unfinished. The renderer answers with a message, and the
    // old picture must go.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !popover->message()->text().isEmpty(); }, kRenderWaitMs));
    EXPECT_FALSE(showsPreview(*popover));

    // Completes x^2+\frac{1}{2}. No preview was showing just before, so this wait can end only on
    // a new picture.
    QTest::keyClicks(popover->field(), QStringLiteral("1}{2}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsPreview(*popover); }, kRenderWaitMs));
    EXPECT_TRUE(popover->message()->text().isEmpty());

    popover->field()->clear();
    // A lone space counts as no formula: the request is withdrawn and neither picture nor message
    // stays.
    QTest::keyClicks(popover->field(), QStringLiteral(" "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popover->requested(); }, 5000));
    EXPECT_FALSE(showsPreview(*popover));
    EXPECT_TRUE(popover->message()->text().isEmpty());
}

TEST_F(MathPopover, EmptyFormulaRemovesAnExistingOneAndEscapeChangesNothing)
{
    load(QStringLiteral("Sum $x^2$ here\n"));
    const int steps = undoCount();
    QPointer<MathPopoverController> popover = editFormula();
    ASSERT_TRUE(popover);
    // Replaces the selected x^2, so Escape has an edit to discard.
    QTest::keyClicks(popover->field(), QStringLiteral("y"));
    QTest::keyClick(popover->field(), Qt::Key_Escape);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Sum $x^2$ here\n"));
    EXPECT_EQ(undoCount(), steps);
    EXPECT_TRUE(view->hasFocus());

    popover = editFormula();
    ASSERT_TRUE(popover);
    popover->field()->clear();
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(isGone(popover));
    // Only the formula goes; the spaces on either side of it both stay.
    EXPECT_EQ(markdown(), QStringLiteral("Sum  here\n"));
}

TEST_F(MathPopover, EmptyNewFormulaOnlyCloses)
{
    load(QStringLiteral("Price here\n"));
    caretAt(QStringLiteral(" here"));
    const int steps = undoCount();
    view->performCommand(Command { "insertInlineMath:", 0, {} });
    QPointer<MathPopoverController> popover = current();
    ASSERT_TRUE(popover);
    // Nothing was typed, so Return inserts no empty formula and records no undo step.
    QTest::keyClick(popover->field(), Qt::Key_Return);
    EXPECT_TRUE(isGone(popover));
    EXPECT_EQ(markdown(), QStringLiteral("Price here\n"));
    EXPECT_EQ(undoCount(), steps);
}

} // namespace
} // namespace wendroft::test
