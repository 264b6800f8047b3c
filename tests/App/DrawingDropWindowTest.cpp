// A draw.io file dragged from a file manager onto the text of a document window: the drop line
// shows where its drawing will land while it is dragged, and the drawing lands there.

#include "EditorView/Widgets/DropIndicatorView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "ShellFixture.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QScreen>

namespace wendroft::test {
namespace {

using namespace Qt::StringLiterals;

// Ends without a newline, so the expected text in the first test adds one before the closing
// fence.
constexpr char kDrawing[] = "<mxfile><diagram id=\"d\" name=\"Page-1\">dropped</diagram></mxfile>";

// The helpers find a word in the text storage, ask the layout for its rectangle and convert that
// to viewport coordinates, the same ones the drag events are sent in.
class DrawingDropWindow : public ShellFixture
{
protected:
    // The middle of the word, in the viewport.
    static QPoint pointOf(TextView* view, const QString& word)
    {
        // Takes the first occurrence, and gives -1 for a word that is not there, so each word
        // passed in must be in the text and should be unique.
        const int index = int(view->textStorage().string().indexOf(word));
        // Only the first rectangle counts: for a word wrapped over two lines, the centre would be
        // that of its first part.
        const QRectF rect = view->textGeometry().viewportRectFromContainer(
            view->layoutManager().enclosingRects(TextRange { index, int(word.size()) }).value(0));
        return rect.center().toPoint();
    }

    // As wide as the word, not the line; the test uses only its top and bottom.
    static QRect lineRectOf(TextView* view, const QString& word)
    {
        const int index = int(view->textStorage().string().indexOf(word));
        return view->textGeometry()
            .viewportRectFromContainer(view->layoutManager()
                                           .enclosingRects(TextRange { index, int(word.size()) })
                                           .value(0))
            .toRect();
    }

    static DropIndicatorView* dropLine(TextView* view)
    {
        // A hidden indicator counts as none, so a null result covers both a line that was removed
        // and one that was only hidden.
        for (auto* line : view->viewport()->findChildren<DropIndicatorView*>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    }
};

TEST_F(DrawingDropWindow, ADroppedDrawingFileLandsUnderThePointerWithTheDropLineShownFirst)
{
    struct Case
    {
        const char* name;
        const char* over; // the word the pointer is over
        const char* above; // the paragraphs around the line
        const char* below;
        QByteArray expected;
    };
    // The trailing blank line parts the closing fence from the paragraph that follows.
    const QByteArray drawing = "```drawio\n" + QByteArray(kDrawing) + "\n```\n\n";
    // The drawing goes after the paragraph under the pointer: over "alpha" it lands between alpha
    // and beta, over "beta" between beta and gamma.
    const Case cases[] = {
        { "First", "alpha", "alpha", "beta",
            "Paragraph alpha.\n\n" + drawing + "Paragraph beta.\n\nParagraph gamma.\n" },
        { "Middle", "beta", "beta", "gamma",
            "Paragraph alpha.\n\nParagraph beta.\n\n" + drawing + "Paragraph gamma.\n" },
    };
    const QString file = write(u"plan.drawio"_s, kDrawing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a document of its own, such as First.md, so the first drop cannot change
        // the text of the second.
        const QString document = write(QString::fromLatin1(c.name) + u".md"_s,
            "Paragraph alpha.\n\nParagraph beta.\n\nParagraph gamma.\n");
        WorkspaceWindowController* shown = openToType(document);
        ASSERT_NE(shown, nullptr);
        TextView* view = shown->current().editorVC().activeTextView();
        // The caret at the end and the keys elsewhere, as when a file manager is in front: the
        // drop, not the caret, decides.
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        // Ctrl+End has put the caret after gamma, a place neither case expects, so a drop that
        // followed the caret would fail the comparison.
        view->clearFocus();

        // The events keep only a pointer to this data, so it has to outlive the drop.
        QMimeData files;
        files.setUrls({ QUrl::fromLocalFile(file) });
        const QPoint at = pointOf(view, QString::fromLatin1(c.over));
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        DropIndicatorView* line = dropLine(view);
        ASSERT_NE(line, nullptr) << "the drop line shows while the file is dragged";
        // geometry() is relative to the line's parent, so comparing it with lineRectOf relies on
        // that parent being the viewport.
        const int y = line->geometry().center().y();
        EXPECT_GT(y, lineRectOf(view, QString::fromLatin1(c.above)).bottom());
        EXPECT_LT(y, lineRectOf(view, QString::fromLatin1(c.below)).top());
        QApplication::processEvents();
        EXPECT_TRUE(savePictureToLookAt(view->window()->grab(),
            u"drawing-drop-line-"_s + QString::fromLatin1(c.name) + u".png"_s));

        // Same point as the move, so the drawing must land where the line was shown.
        QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(dropLine(view), nullptr) << "the drop line goes with the drop";
        EXPECT_EQ(currentText(shown).toStdString(), c.expected.toStdString());
    }
}

// A drag that leaves the text takes its drop line with it.
TEST_F(DrawingDropWindow, TheDropLineGoesWhenTheDragLeaves)
{
    const QString file = write(u"plan.dio"_s, kDrawing);
    WorkspaceWindowController* shown
        = openToType(write(u"notes.md"_s, "Paragraph alpha.\n\nParagraph beta.\n"));
    ASSERT_NE(shown, nullptr);
    TextView* view = shown->current().editorVC().activeTextView();
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(file) });
    const QPoint at = pointOf(view, u"alpha"_s);
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &enter);
    // Without this check the test would also pass if no line had ever been shown.
    ASSERT_NE(dropLine(view), nullptr);
    QDragLeaveEvent leave;
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_EQ(dropLine(view), nullptr);
    // A drag that only passes over must leave the document as it was.
    EXPECT_EQ(currentText(shown), u"Paragraph alpha.\n\nParagraph beta.\n"_s);
}

} // namespace
} // namespace wendroft::test
