#include "App/ShellFixture.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Web/WebWaits.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// A long document opened as the Open command does, in the real program's shell: the window takes
// keys while the rest of the document is still being styled and its formula rendered.
class OpeningWindow : public test::ShellFixture
{
protected:
    void TearDown() override
    {
        test::ShellFixture::TearDown();
        // The web engine goes with the application object: the page must go first.
        DiagramRenderer::shared().shutDown();
    }

    WorkspaceWindowController* open(const QString& file) { return openToType(file); }
};

TEST_F(OpeningWindow, TypingRightAfterOpeningLandsInTheDocumentAndItsFormulaIsDrawnRendered)
{
    QByteArray original = "Inline $x^2 + y^2$ here.\n\n";
    for (int i = 0; original.size() < 300'000; ++i)
        original += "## Section " + QByteArray::number(i) + "\n\nText of *section* "
            + QByteArray::number(i) + ".\n\n";
    const QString path = write(QStringLiteral("long.md"), original);
    WorkspaceWindowController* window = open(path);
    ASSERT_NE(window, nullptr);
    EditorViewController& pane = window->current().editorVC();
    ASSERT_FALSE(pane.isSourceMode());

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    EXPECT_EQ(read(path), "Typed " + original);

    const AttributedString& text = pane.editor().storage().text();
    const int formula = int(pane.editor().storage().string().indexOf(QChar(0xFFFC)));
    ASSERT_GE(formula, 0);
    const DiagramRenderRequest request = MathAttachmentCell::request(
        QStringLiteral("x^2 + y^2"), text, formula, pane.editor().textView());
    std::optional<DiagramRenderOutput> output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (output = DiagramRenderer::shared().cached(request)).has_value(); },
        testing::kWebWaitMs));
    ASSERT_TRUE(output.has_value());
    EXPECT_TRUE(output->isSuccess()) << output->error.value_or(QString()).toStdString();
    EXPECT_FALSE(output->image.isNull());
}

} // namespace
} // namespace wendroft
