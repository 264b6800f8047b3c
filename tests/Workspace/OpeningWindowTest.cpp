#include "App/ShellFixture.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/MathAttachmentCell.h"
#include "Editor/Layout/RenderPageProcess.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Web/WebWaits.h"
#include "Support/TestOutput.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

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

// The formula's picture as the window shows it: opaque ink where the rendered image has it.
QImage dark(const QImage& picture)
{
    QImage pixels = picture;
    pixels.setDevicePixelRatio(1); // one to one, whatever the picture's ratio
    QImage grey(pixels.size(), QImage::Format_Grayscale8);
    grey.fill(Qt::white);
    QPainter painter(&grey);
    painter.drawImage(QPoint(), pixels);
    return grey;
}

TEST_F(OpeningWindow, AFormulaIsDrawnInTheWindowByTheRenderHelper)
{
    const QString path
        = write(QStringLiteral("formula.md"), "Sum $\\sum_{i=1}^{n} \\frac{x_i}{2}$ of halves.\n");
    WorkspaceWindowController* window = open(path);
    ASSERT_NE(window, nullptr);
    EditorViewController& pane = window->current().editorVC();
    ASSERT_FALSE(pane.isSourceMode());
    TextView& view = *pane.editor().textView();

    const int formula = int(pane.editor().storage().string().indexOf(QChar(0xFFFC)));
    ASSERT_GE(formula, 0);
    const DiagramRenderRequest request
        = MathAttachmentCell::request(QStringLiteral("\\sum_{i=1}^{n} \\frac{x_i}{2}"),
            pane.editor().storage().text(), formula, &view);
    std::optional<DiagramRenderOutput> output;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (output = DiagramRenderer::shared().cached(request)).has_value(); },
        testing::kWebWaitMs));
    ASSERT_TRUE(output->isSuccess()) << output->error.value_or(QString()).toStdString();
    // Drawn by the helper program, not by a web engine in this process.
    RenderPageProcess* helper = RenderPageProcess::running();
    ASSERT_NE(helper, nullptr);
    EXPECT_NE(helper->processId(), QCoreApplication::applicationPid());

    // Where the formula stands, the window shows the rendered picture: its line's box holds it
    // somewhere down its height, where its baseline falls.
    const QRect line = view.textGeometry()
                           .viewportRectFromContainer(
                               view.layoutManager().boundingRect(TextRange { formula, 1 }))
                           .toAlignedRect();
    const QSize size = output->size.toSize();
    ASSERT_GT(size.width(), 20);
    const QImage expected
        = dark(output->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    int inked = 0;
    int matched = 0;
    // The picture is shown once the text is laid out again around it.
    const bool drawn = QTest::qWaitFor([&] {
        const QImage seen = dark(view.viewport()->grab().toImage());
        matched = 0;
        for (int dy = line.top() - 2; dy <= line.bottom() - size.height() + 2; ++dy) {
            for (int dx = line.left() - 2; dx <= line.left() + 2; ++dx) {
                int here = 0;
                inked = 0;
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        if (qGray(expected.pixel(x, y)) >= 96)
                            continue;
                        ++inked;
                        here += seen.valid(dx + x, dy + y)
                            && qGray(seen.pixel(dx + x, dy + y)) < 160;
                    }
                }
                matched = std::max(matched, here);
            }
        }
        return inked > 0 && matched >= inked * 8 / 10;
    });
    test::savePictureToLookAt(window->window()->grab(), QStringLiteral("formula-by-helper.png"));
    EXPECT_TRUE(drawn) << matched << " of " << inked;
    EXPECT_GT(inked, 50);
}

// What the screen shows of a widget, in grey.
QImage onScreen(const QWidget& widget)
{
    QScreen& screen = *widget.screen();
    const QPoint at = widget.mapToGlobal(QPoint()) - screen.geometry().topLeft();
    return screen.grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_Grayscale8);
}

// Pixels far from the picture's top-left one, the page's ground.
int inkIn(const QImage& grey)
{
    if (grey.isNull())
        return 0;
    const int ground = qGray(grey.pixel(0, 0));
    int ink = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x)
            ink += std::abs(qGray(grey.pixel(x, y)) - ground) > 96;
    }
    return ink;
}

// The first screen of an opened file is laid out in one turn of the loop and drawn in a later
// one: the text still reaches the screen, and the editor is drawn again after it.
TEST_F(OpeningWindow, TheOpenedTextReachesTheScreen)
{
    const QString path = write(QStringLiteral("drawn.md"),
        "# Drawn on screen\n\nA paragraph of words the window shows.\n\n- an item\n- another\n");
    WorkspaceWindowController* window = open(path);
    ASSERT_NE(window, nullptr);
    EditorViewController& pane = window->current().editorVC();
    QWidget& viewport = *pane.editor().textView()->viewport();
    int ink = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        ink = inkIn(onScreen(viewport));
        return pane.updatesEnabled() && ink > 200;
    })) << ink;

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("More words typed in "));
    const int before = ink;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (ink = inkIn(onScreen(viewport))) > before; }))
        << before << " then " << ink;
}

// Keys typed while a large table document is still opening, up to the moment the window shows it,
// are not taken: the text stays as the file has it, and the next key lands at the caret.
TEST_F(OpeningWindow, KeysTypedWhileADocumentOpensAreNotTakenUntilItShows)
{
    QByteArray original = "# Settings\n\n|";
    for (int c = 0; c < 1500; ++c)
        original += " Column " + QByteArray::number(c) + " |";
    original += "\n|";
    for (int c = 0; c < 1500; ++c)
        original += "---|";
    original += "\n|";
    for (int c = 0; c < 1500; ++c)
        original += " r1c" + QByteArray::number(c) + " |";
    original += "\n\nAfter the table.\n";
    const QString path = write(QStringLiteral("table.md"), original);
    auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(path));
    ASSERT_NE(window, nullptr);
    window->window()->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    ASSERT_TRUE(takeActivation(window->window()));
    EditorViewController& pane = window->current().editorVC();
    // Opening shows until the window has drawn the document without its banner.
    const auto openingShows = [&] { return pane.isBannerShown() || !pane.updatesEnabled(); };
    ASSERT_TRUE(openingShows());
    EXPECT_TRUE(test::savePictureToLookAt(window->window()->grab(), u"opening-table.png"_s));
    int typed = 0;
    QElapsedTimer waited;
    waited.start();
    const auto typeQ = [&] {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window->window(), Qt::Key_Q);
        ++typed;
    };
    // A key after what was handed over from the loading thread, and one after the timers too.
    while (openingShows() && waited.elapsed() < 60'000) {
        QCoreApplication::sendPostedEvents();
        typeQ();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (openingShows())
            typeQ();
    }
    ASSERT_FALSE(openingShows());
    EXPECT_GT(typed, 0);
    ASSERT_TRUE(window->current().file);
    EXPECT_FALSE(window->current().isDirty());

    ASSERT_TRUE(QTest::qWaitFor([&] {
        return QApplication::focusWidget() == pane.activeTextView()
            && pane.activeTextView()->isEditable();
    }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    EXPECT_EQ(read(path), "# Typed Settings" + original.mid(int(qstrlen("# Settings"))));
}

} // namespace
} // namespace wendroft
