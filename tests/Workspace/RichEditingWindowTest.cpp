// The rich editor in the real program's window, driven by keys, the mouse and drops.
#include "App/ShellFixture.h"
#include "Appearance/Palette.h"
#include "Editor/EditorController.h"
#include "Editor/MarkdownApplier.h"
#include "EditorView/Footnotes.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/SlashMenuController.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Written to the dropped file and expected again between the fences of the saved document. It has
// no line end of its own, so the expected text adds one before the closing fence.
const QString kDrawing = u"<mxfile><diagram id=\"d\">sketch</diagram></mxfile>"_s;

// The helpers look up the window's current tab at each call and send keys to whatever holds the
// focus, so a test exercises the same path as a user. A view pointer a test keeps stays with the
// tab it was taken from.
class RichEditingWindow : public test::ShellFixture
{
protected:
    // Opens as the Open command does and waits until the rich text can be typed in.
    WorkspaceWindowController* open(const QString& file) { return openToType(file); }

    // The cast is unchecked: it relies on the rich editor's view being a MarkdownTextView.
    static MarkdownTextView* rich(WorkspaceWindowController* window)
    {
        return static_cast<MarkdownTextView*>(window->current().editorVC().editor().textView());
    }

    // The view of the mode now showing, rich or source; rich() gives the rich one in either mode.
    static TextView* active(WorkspaceWindowController* window)
    {
        return window->current().editorVC().activeTextView();
    }

    // Takes the activation first, since without an active window there may be no focus widget; the
    // window itself gets the key if there is still none.
    static void key(
        WorkspaceWindowController* window, int key, Qt::KeyboardModifiers modifiers = {})
    {
        EXPECT_TRUE(takeActivation(window->window()));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window->window(), Qt::Key(key), modifiers);
    }

    // Has no fallback as key() has: a widget must hold the focus when this is called.
    static void type(WorkspaceWindowController* window, const QString& text)
    {
        EXPECT_TRUE(takeActivation(window->window()));
        QTest::keyClicks(QApplication::focusWidget(), text);
    }

    // Ctrl+/ and the wait until the other mode shows.
    static bool toggleSource(WorkspaceWindowController* window)
    {
        EditorViewController& pane = window->current().editorVC();
        // Read before the key is sent; read after it, the mode could already have changed and the
        // wait would be for the wrong one.
        const bool wanted = !pane.isSourceMode();
        key(window, Qt::Key_Slash, Qt::ControlModifier);
        // The mode alone is not enough: keys sent before the focus has moved would miss the new
        // view.
        return QTest::qWaitFor([&] {
            return pane.isSourceMode() == wanted && QApplication::focusWidget() == active(window);
        });
    }

    // In the rich text this has no Markdown marks and a single line end between paragraphs; in
    // source mode it is the Markdown itself, blank lines included.
    static QString shown(WorkspaceWindowController* window)
    {
        return active(window)->textStorage().string();
    }

    // The middle of the glyphs of the first occurrence of needle (plus offset), in the viewport.
    static QPoint pointAt(MarkdownTextView* view, const QString& needle, int offset = 0)
    {
        // A needle that is missing gives offset - 1, which the check below reports for any offset.
        const int at = int(view->textStorage().string().indexOf(needle)) + offset;
        EXPECT_GE(at, offset) << needle.toStdString();
        return view->textGeometry()
            .viewportRectFromContainer(view->layoutManager().boundingRect({ at, 1 }))
            .center()
            .toPoint();
    }

    // A view without these widgets, or one with no menu made yet, counts as closed. An active menu
    // must also have its panel visible.
    static bool slashMenuOpen(MarkdownTextView* view)
    {
        auto* widgets = dynamic_cast<EditorWidgets*>(view->widgets());
        const SlashMenuController* menu = widgets ? widgets->existingSlashMenu() : nullptr;
        return menu && menu->isActive() && menu->panel().isVisible();
    }
};

TEST_F(RichEditingWindow, CaretCarriedToSourceModeTakesTheNextKeystrokeWhereItWas)
{
    WorkspaceWindowController* window = open(
        write(u"carry.md"_s, "# Title\n\nFirst paragraph ends here.\n\nSecond (one) line.\n"));
    ASSERT_NE(window, nullptr);
    MarkdownTextView* view = rich(window);

    // At the end of a paragraph that ends in punctuation.
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_Down);
    key(window, Qt::Key_End);
    // The five characters of "here." put the caret after the full stop, the spot that has to
    // survive the switch.
    ASSERT_EQ(view->selectedRange().location, int(shown(window).indexOf(u"here.") + 5));
    ASSERT_TRUE(toggleSource(window));
    type(window, u"X"_s);
    // The source keeps the blank line between paragraphs, hence two line ends here where the rich
    // text shows one.
    EXPECT_TRUE(shown(window).contains(u"ends here.X\n\nSecond"_s)) << shown(window).toStdString();

    // Back in the rich text, before punctuation that opens a word.
    ASSERT_TRUE(toggleSource(window));
    key(window, Qt::Key_End, Qt::ControlModifier);
    key(window, Qt::Key_Home);
    // "Second " is seven characters, so seven steps from the line's start end just before the
    // bracket.
    for (int i = 0; i < 7; ++i)
        key(window, Qt::Key_Right);
    ASSERT_EQ(shown(window).mid(view->selectedRange().location, 4), u"(one"_s);
    ASSERT_TRUE(toggleSource(window));
    type(window, u"Y"_s);
    EXPECT_TRUE(shown(window).contains(u"Second Y(one) line."_s)) << shown(window).toStdString();
}

TEST_F(RichEditingWindow, SlashTypedOverASelectionReplacesItWithoutTheMenu)
{
    WorkspaceWindowController* window = open(write(u"slash.md"_s, "Pick word here\n\nNext line\n"));
    ASSERT_NE(window, nullptr);
    MarkdownTextView* view = rich(window);
    // Through the window, as the window system delivers it: press, release, press, release, with
    // the double click made of the second press.
    QWindow* handle = window->window()->windowHandle();
    // The point goes from the viewport through global coordinates to the native window, because
    // the event is given to the window and not to the view. Offset 1 aims at the "o", well inside
    // the word.
    QTest::mouseDClick(handle, Qt::LeftButton, {},
        handle->mapFromGlobal(view->viewport()->mapToGlobal(pointAt(view, u"word"_s, 1))));
    // "Pick " takes 0 to 4, so the double click must have selected the four letters from 5.
    ASSERT_EQ(view->selectedRange(), (TextRange { 5, 4 }));
    type(window, u"/"_s);
    // Lets a menu that was only queued by the key open before the check that there is none.
    QCoreApplication::processEvents();
    EXPECT_FALSE(slashMenuOpen(view));
    EXPECT_TRUE(shown(window).startsWith(u"Pick / here\n"_s)) << shown(window).toStdString();

    // A "/" at a caret opening a paragraph still opens it.
    key(window, Qt::Key_End, Qt::ControlModifier);
    key(window, Qt::Key_Return);
    type(window, u"/"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slashMenuOpen(view); }));
    key(window, Qt::Key_Escape);
}

// A selection across blocks is deleted first; the "/" then goes in at the caret left behind, where
// it opens the menu as any "/" typed there would. One inside a paragraph is only replaced.
TEST_F(RichEditingWindow, SlashTypedOverASelectionAcrossBlocksOpensTheMenuWhereACaretWould)
{
    // One key pressed a number of times, with the same modifiers each time.
    struct Keys
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int times = 1;
    };
    struct Case
    {
        const char* name;
        std::vector<Keys> keys; // after Ctrl+Home
        bool menu;
        QString startsWith;
    };
    // Each case selects, types "/" and looks at what stands before it. Two steps right leave "Pi",
    // so the "/" follows a letter and opens nothing; five leave "Pick ", so it follows a space and
    // the menu opens. Where the selection runs on into the next paragraph, Shift+Down may land
    // mid-line, and Shift+Home or Shift+End then brings its end to the line's edge.
    const Case cases[] = {
        { "WholeFirstParagraph", { { Qt::Key_End, Qt::ShiftModifier } }, false,
            u"/\nSecond line\n"_s },
        { "IntoTheNextParagraphFromAParagraphsStart", { { Qt::Key_Down, Qt::ShiftModifier } }, true,
            u"/Second line\n"_s },
        { "IntoTheNextParagraphFromMidWord",
            { { Qt::Key_Right, {}, 2 }, { Qt::Key_Down, Qt::ShiftModifier },
                { Qt::Key_Home, Qt::ShiftModifier } },
            false, u"Pi/Second line\n"_s },
        { "IntoTheNextParagraphAfterASpace",
            { { Qt::Key_Right, {}, 5 }, { Qt::Key_Down, Qt::ShiftModifier },
                { Qt::Key_Home, Qt::ShiftModifier } },
            true, u"Pick /Second line\n"_s },
        { "FromTheDividerIntoTheParagraphAfterIt",
            { { Qt::Key_Down, {}, 2 }, { Qt::Key_Down, Qt::ShiftModifier },
                { Qt::Key_End, Qt::ShiftModifier } },
            true, u"Pick word here\nSecond line\n/"_s },
    };
    // Gives each case a file of its own, so the edits of one are not in the text the next starts
    // from.
    int number = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WorkspaceWindowController* window = open(write(u"slash%1.md"_s.arg(++number),
            "Pick word here\n\nSecond line\n\n---\n\nAfter the rule\n"));
        ASSERT_NE(window, nullptr);
        MarkdownTextView* view = rich(window);
        key(window, Qt::Key_Home, Qt::ControlModifier);
        for (const Keys& keys : test.keys) {
            for (int i = 0; i < keys.times; ++i)
                key(window, keys.key, keys.modifiers);
        }
        // With nothing selected the case would only test a "/" typed at a caret.
        ASSERT_FALSE(view->selectedRange().isEmpty());
        type(window, u"/"_s);
        // An opening menu can be waited for; one that must stay closed cannot, so that case relies
        // on the events processed below.
        if (test.menu) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return slashMenuOpen(view); }));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(slashMenuOpen(view), test.menu);
        EXPECT_TRUE(shown(window).startsWith(test.startsWith)) << shown(window).toStdString();
        // The text has no other "/", so the first one found is the typed one, and the caret must
        // stand right after it with nothing selected.
        EXPECT_EQ(view->selectedRange(), (TextRange { int(shown(window).indexOf(u'/')) + 1, 0 }));
        // Escape is sent only to close an open menu, so that it does not reach the editor as a key
        // of its own.
        if (slashMenuOpen(view))
            key(window, Qt::Key_Escape);
    }
}

// A style picked for the next characters ends when Markdown is applied to the document, as after
// any edit but typing: the letters typed next are plain.
TEST_F(RichEditingWindow, TypingAfterAppliedMarkdownTakesNoStylePickedBefore)
{
    WorkspaceWindowController* window
        = open(write(u"applied.md"_s, "# Notes\n\nThe draft is rough.\n"));
    ASSERT_NE(window, nullptr);
    MarkdownTextView* view = rich(window);
    EditorController& editor = window->current().editorVC().editor();
    key(window, Qt::Key_Home, Qt::ControlModifier);
    key(window, Qt::Key_End);
    key(window, Qt::Key_B, Qt::ControlModifier);
    const TextRange caret = view->selectedRange();
    // Ctrl+B at a caret changes no text, only the style waiting for the next letters. Without that
    // style the test would pass without proving anything.
    ASSERT_TRUE(view->typingStyle().pendingOverride().has_value());

    // The change is in the other paragraph, away from the caret, and puts one five-letter word in
    // place of another.
    ASSERT_TRUE(
        editor.markdownApplier().applyMarkdown(u"# Notes\n\nThe final is rough.\n"_s).changed);
    // The caret has not moved, so a caret move cannot be what ended the picked style.
    ASSERT_EQ(view->selectedRange(), caret);
    type(window, u"ly"_s);
    // The Markdown is compared, not the shown text, because bold letters would look the same in a
    // plain string but carry marks here.
    EXPECT_EQ(editor.markdownSnapshot()(), u"# Notesly\n\nThe final is rough.\n"_s);
}

TEST_F(RichEditingWindow, FootnoteJumpFromTheContextMenuMarksWhereItLands)
{
    WorkspaceWindowController* window = open(write(u"notes.md"_s,
        "A claim with a note[^1] and [a link](https://example.org).\n\nMore text.\n\n"
        "[^1]: The note itself.\n"));
    ASSERT_NE(window, nullptr);
    MarkdownTextView* view = rich(window);
    const QString text = shown(window);

    // A secondary click opens the menu; its items are read, then one is chosen with the keys.
    QStringList titles;
    // The timer has to be set before the event is sent: the menu is read and answered inside its
    // own event loop, while sendEvent() has not yet returned. The inner function holds references
    // to this call's arguments, and the callers check titles as soon as the call ends.
    const auto chooseFromMenu = [&](const QPoint& point, const QString& choice) {
        titles.clear();
        QTimer::singleShot(0, [&] {
            QMenu* menu = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                return menu && menu->isVisible();
            }));
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue; // an untitled line, never chosen: Return on it leaves the menu open
                titles << action->text();
                if (action->text() == choice)
                    chosen = action;
            }
            // Return triggers the active item, so the chosen one is made active first. With no
            // match, Escape closes the menu and nothing is triggered.
            if (chosen)
                menu->setActiveAction(chosen);
            QTest::keyClick(menu, chosen ? Qt::Key_Return : Qt::Key_Escape);
        });
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
        QApplication::sendEvent(view->viewport(), &event);
    };

    const QString toDefinition = L(u"footnote.toDefinition"_s);
    // An empty choice only collects the titles and closes the menu, leaving the document and the
    // caret alone.
    chooseFromMenu(pointAt(view, u"link"_s), QString());
    EXPECT_TRUE(titles.contains(L(u"link.open"_s)));
    EXPECT_FALSE(titles.contains(toDefinition));
    EXPECT_FALSE(titles.contains(L(u"drawio.edit"_s)));

    // The first "[^1]" is the reference in the sentence; offset 2 aims at its digit.
    chooseFromMenu(pointAt(view, u"[^1]"_s, 2), toDefinition);
    EXPECT_FALSE(titles.contains(L(u"link.open"_s)));
    // The last "[^1]" is the definition's token. The jump puts the caret at the end of the note,
    // after the seven characters of "itself.", while the mark covers the token's four, so the two
    // are checked apart.
    const int definition = int(text.lastIndexOf(u"[^1]"_s));
    const int noteEnd = int(text.indexOf(u"itself."_s)) + 7;
    EXPECT_EQ(view->selectedRange(), (TextRange { noteEnd, 0 }));
    // The mark goes away by itself, so the picture below has to be taken while it is still set.
    ASSERT_EQ(view->footnotes().landingMark(), (TextRange { definition, 4 }));

    // The mark shows behind the definition's token, in the highlighter's colour.
    view->viewport()->repaint();
    const QImage marked = view->viewport()->grab().toImage();
    marked.save(u"footnote-landing.png"_s);
    const QRect token
        = view->textGeometry()
              .viewportRectFromContainer(view->layoutManager().boundingRect({ definition, 4 }))
              .toAlignedRect();
    // The highlighter's colour is translucent: what shows is it laid over the page.
    const QColor fill = Palette::highlightBackground()->resolved(view->isDarkAppearance()).toRgb();
    // The page's own colour, taken on the token's row 30 pixels in from the right edge, beyond the
    // end of this short note.
    const QColor page = marked.pixelColor(marked.width() - 30, token.center().y()).toRgb();
    // Blends one channel by the fill's opacity. With an opacity of 0.4, 255 over 200 gives 102 +
    // 120 = 222.
    const auto over = [&](int top, int below) {
        return int(std::lround(top * fill.alphaF() + below * (1 - fill.alphaF())));
    };
    const QColor mark(over(fill.red(), page.red()), over(fill.green(), page.green()),
        over(fill.blue(), page.blue()));
    // Counts the pixels within 2 of the blended colour in each channel, which leaves room for
    // rounding. The area is the token's box with two more columns on either side.
    const auto markedPixels = [&](const QImage& image) {
        int count = 0;
        for (int y = token.top(); y <= token.bottom(); ++y) {
            for (int x = token.left() - 2; x <= token.right() + 2; ++x) {
                const QColor pixel = image.pixelColor(x, y).toRgb();
                count += std::abs(pixel.red() - mark.red()) <= 2
                        && std::abs(pixel.green() - mark.green()) <= 2
                        && std::abs(pixel.blue() - mark.blue()) <= 2
                    ? 1
                    : 0;
            }
        }
        return count;
    };
    // A quarter of the box is enough, since the glyphs and their soft edges cover part of the
    // mark.
    EXPECT_GT(markedPixels(marked), token.width() * token.height() / 4);

    // It goes on its own; typing goes on at the note's end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->footnotes().landingMark(); }));
    view->viewport()->repaint();
    // The same count must now be zero, which also shows that the bare page is not mistaken for the
    // mark.
    EXPECT_EQ(markedPixels(view->viewport()->grab().toImage()), 0);
    type(window, u" More."_s);
    EXPECT_TRUE(shown(window).endsWith(u"The note itself. More.\n"_s));
}

TEST_F(RichEditingWindow, DrawingFileDroppedOnTheTextBecomesADrawingBlockThere)
{
    // The extension is in capitals, so the drop has to be recognised whatever the case of the
    // file's name.
    const QString drawing = write(u"Sketch.DRAWIO"_s, kDrawing.toUtf8());
    const QString document = write(u"drop.md"_s, "First paragraph\n\nSecond paragraph\n");
    WorkspaceWindowController* window = open(document);
    ASSERT_NE(window, nullptr);
    MarkdownTextView* view = rich(window);

    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(drawing) });
    // Just inside the right edge of the first paragraph's last letter: the drop goes after it.
    const int last = int(shown(window).indexOf(u"paragraph"_s)) + 8;
    const QRectF letter = view->textGeometry().viewportRectFromContainer(
        view->layoutManager().boundingRect({ last, 1 }));
    // One unit inside the right edge is still on the letter but past its middle, so the nearest
    // caret position is the one after it.
    const QPoint at(int(letter.right()) - 1, int(letter.center().y()));
    // Enter, move and drop are sent in the order a real drag has; the enter must be accepted, as a
    // view that refuses it would never be offered the drop.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    key(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    // The saved file shows where the block went: between the two paragraphs, set off by blank
    // lines, with the drawing's text unchanged.
    EXPECT_EQ(read(document),
        "First paragraph\n\n```drawio\n" + kDrawing.toUtf8() + "\n```\n\nSecond paragraph\n");
    // A second tab would mean that the window took the file as one to open.
    EXPECT_EQ(window->tabTitles().size(), 1) << "the drawing opened as a document";
    window->window()->grab().save(u"drawing-drop.png"_s);
}

// A tab typed into keeps its undo history while other tabs are shown, however many: in a table
// wider than the window and in a document large enough to open as source.
TEST_F(RichEditingWindow, UndoHistoryOfATabOutlivesShowingOtherTabs)
{
    // A header row, its divider and one row of values, 2000 columns each.
    QByteArray table = "# Wide\n\n|";
    for (int c = 0; c < 2000; ++c)
        table += " Setting " + QByteArray::number(c) + " |";
    table += "\n|";
    for (int c = 0; c < 2000; ++c)
        table += "---|";
    table += "\n|";
    for (int c = 0; c < 2000; ++c)
        table += " value " + QByteArray::number(c) + " |";
    table += "\n";
    QByteArray paragraphs;
    for (int i = 0; paragraphs.size() < 600'000; ++i)
        paragraphs += "Paragraph " + QByteArray::number(i) + " of a long document.\n\n";
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString typedAt; // where a click puts the caret in the rich text; the start otherwise
    } documents[] = {
        { "wide.md", table, u"value 30"_s },
        { "large.md", paragraphs, QString() },
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        const QString file = write(QString::fromLatin1(document.name), document.bytes);
        WorkspaceWindowController* window = open(file);
        ASSERT_NE(window, nullptr);
        // Kept now, because opening the other files changes the current tab.
        const int index = window->currentIndex();
        if (document.typedAt.isEmpty()) {
            key(window, Qt::Key_Home, Qt::ControlModifier);
        } else {
            MarkdownTextView* view = rich(window);
            // "value 30" is found first in its own cell, as "value 300" and the like come later in
            // the row.
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {}, pointAt(view, document.typedAt));
        }
        const QString before = shown(window);
        type(window, u"typed "_s);
        const QString typed = shown(window);
        // Had the typing not arrived, the comparisons further down would hold without testing the
        // history.
        ASSERT_NE(typed, before);
        for (const char* other : { "one.md", "two.md", "three.md" }) {
            ASSERT_NE(open(write(QString::fromLatin1(other), "# Other\n")), nullptr);
        }
        // The digit keys have consecutive codes, so index 0 gives Ctrl+1 and index 4 gives Ctrl+5;
        // this holds for the first nine tabs.
        key(window, Qt::Key_1 + index, Qt::ControlModifier);
        // Undo is tried only once the tab is current, has its file, and its view has the focus and
        // takes edits; a key sent earlier could be lost.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return window->currentIndex() == index && window->current().file
                && QApplication::focusWidget() == active(window) && active(window)->isEditable();
        }));
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of this size.
        EXPECT_TRUE(shown(window) == typed) << "the typing is gone";
        // "typed " is six characters, so six steps suffice even if each letter is undone alone.
        // The loop stops once the text is back, so typing undone in one step passes too, and no
        // earlier step is undone.
        for (int step = 0; step < 6 && shown(window) != before; ++step)
            key(window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(shown(window) == before) << "the typing was not undone";
    }
}

} // namespace
} // namespace wendroft
