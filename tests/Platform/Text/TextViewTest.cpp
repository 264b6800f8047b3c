/*
 * Drives a TextView through calls, keys, mouse, input method, clipboard and accessibility, then
 * checks the stored text, the selection and the undo history. Each test builds its own
 * TextViewHarness, whose pointAt turns a character index into a mouse position once the view is
 * shown. Two tests put a subclass of TextView on the harness's storage, layout manager and
 * container to watch an overridden hook decide. A braced TextSelection is an anchor and a head,
 * while a TextRange is a location and a length: { 4, 9 } ends at 9 as a selection but at 13 as a
 * range. Indices count UTF-16 units, as QString does.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Spelling/SpellChecker.h"
#include "Platform/Text/Pasteboard.h"
#include "Support/TextPrinters.h"
#include "TextViewTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The tests lean on these positions: the first line feed is at 71, "Second" starts at 72, its
// paragraph's line feed is at 96 and the whole text has 108 units. Editing the first paragraph
// shifts the literal indices used below; positions in the second one are searched for instead.
const QString kProse
    = QStringLiteral("The quick brown fox jumps over the lazy dog and keeps running far away.\n"
                     "Second paragraph, short.\n"
                     "\n"
                     "Last one.\n");

TEST(TextView, MovementAndExtensionByUnit)
{
    TextViewHarness h(kProse);
    const int second = int(kProse.indexOf(QStringLiteral("Second")));
    struct Case
    {
        const char* name;
        TextSelection from;
        TextMovement movement;
        bool extend;
        TextSelection expected;
    };
    // Without extend, a selection collapses to the edge on the side of the move, so { 4, 9 }
    // becomes 4 or 9 and the caret goes no further. With extend the anchor stays and only the head
    // moves, which may put the head first: from 12, a word back gives { 12, 10 }, the start of
    // "brown". The word move from 71 steps over the line feed and ends after "Second", at 72 + 6 =
    // 78. A paragraph's end lies before its line feed, at 72 + 24 = 96.
    const Case cases[] = {
        { "CharacterForward", TextSelection::caret(4), TextMovement::CharacterForward, false,
            TextSelection::caret(5) },
        { "CharacterBackwardCollapsesToStart", { 4, 9 }, TextMovement::CharacterBackward, false,
            TextSelection::caret(4) },
        { "CharacterForwardCollapsesToEnd", { 4, 9 }, TextMovement::CharacterForward, false,
            TextSelection::caret(9) },
        { "ExtendCharacter", TextSelection::caret(4), TextMovement::CharacterForward, true,
            { 4, 5 } },
        { "WordForward", TextSelection::caret(4), TextMovement::WordForward, false,
            TextSelection::caret(9) },
        { "ExtendWordBackward", TextSelection::caret(12), TextMovement::WordBackward, true,
            { 12, 10 } },
        { "WordForwardCrossesParagraph", TextSelection::caret(71), TextMovement::WordForward, false,
            TextSelection::caret(second + 6) },
        { "ParagraphStart", TextSelection::caret(second + 8), TextMovement::ParagraphStart, false,
            TextSelection::caret(second) },
        { "ExtendParagraphEnd", TextSelection::caret(second + 2), TextMovement::ParagraphEnd, true,
            { second + 2, second + 24 } },
        { "DocumentStart", TextSelection::caret(30), TextMovement::DocumentStart, false,
            TextSelection::caret(0) },
        { "ExtendDocumentEnd", TextSelection::caret(30), TextMovement::DocumentEnd, true,
            { 30, int(kProse.size()) } },
    };
    // Every case sets its own starting selection, so the order of the table does not matter, and
    // the trace names the failing row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.view->setSelection(c.from);
        h.view->moveSelection(c.movement, c.extend);
        EXPECT_EQ(h.view->selection(), c.expected);
    }
}

// The first paragraph wraps in the 300-pixel column; line moves follow its lines.
TEST(TextView, LineMovesFollowWrappedLinesAndKeepTheirColumn)
{
    // The wrap position depends on the font, so it is read from the layout. The two assertions
    // make sure that the first line ends inside the first paragraph, before its line feed at 71.
    TextViewHarness h(kProse);
    TextRange firstLine;
    h.layoutManager.lineFragmentRect(0, &firstLine);
    ASSERT_GT(firstLine.length, 0);
    ASSERT_LT(firstLine.end(), 71) << "the first paragraph should wrap";

    h.view->setSelection(TextSelection::caret(3));
    h.view->moveSelection(TextMovement::LineEnd, false);
    // The index at a wrap belongs to two places, the end of one line and the start of the next.
    // Upstream affinity keeps the caret on the line it came from.
    EXPECT_EQ(
        h.view->selection(), TextSelection::caret(firstLine.end(), SelectionAffinity::Upstream));
    // This also depends on the affinity: a caret taken to be on the second line would already be
    // at its line start, and the head would not reach 0.
    h.view->moveSelection(TextMovement::LineStart, true);
    EXPECT_EQ(h.view->selection(), TextSelection(firstLine.end(), 0));

    h.view->setSelection(TextSelection::caret(6));
    // A caret can only stand between characters, so the x position after a move down matches the
    // old one within 12 pixels, not exactly.
    const qreal x = h.view->textGeometry().caretRect().x();
    h.view->moveSelection(TextMovement::LineDown, false);
    const int below = h.view->selection().head;
    EXPECT_GE(below, firstLine.end());
    EXPECT_NEAR(h.view->textGeometry().caretRect().x(), x, 12);
    // Going down and up again must return to the same index. A column taken afresh from each
    // landing place could drift, because each landing is only the nearest fit.
    h.view->moveSelection(TextMovement::LineDown, false);
    h.view->moveSelection(TextMovement::LineUp, false);
    EXPECT_EQ(h.view->selection().head, below) << "the column is kept across moves";

    // There is no line above the first one, so the move goes to the start of the text: the anchor
    // stays at 2 and the head becomes 0.
    h.view->setSelection(TextSelection::caret(2));
    h.view->moveSelection(TextMovement::LineUp, true);
    EXPECT_EQ(h.view->selection(), TextSelection(2, 0));
}

TEST(TextView, PageMovesByTheViewportAndScrolls)
{
    // Eighty short lines are far more than a view 300 pixels high can show, so a page move has to
    // scroll.
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Line %1\n").arg(i);
    TextViewHarness h(text);
    h.view->setSelection(TextSelection::caret(0));
    h.view->moveSelection(TextMovement::PageDown, false);
    const int head = h.view->selection().head;
    EXPECT_GT(head, text.indexOf(QStringLiteral("Line 8\n")));
    EXPECT_GT(h.view->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(h.view->viewport()->rect().intersects(h.view->textGeometry().caretRect().toRect()));
    // The extending page move starts from a caret, so its anchor must be the place the first move
    // reached.
    h.view->moveSelection(TextMovement::PageUp, true);
    EXPECT_EQ(h.view->selection().anchor, head);
}

// A long paragraph is laid out only as far as it is shown: moving down line by line and by pages
// goes on into lines not laid out yet, stopping on the lines a whole layout has, and typing lands
// at the caret.
TEST(TextView, MovesInALongParagraphReachLinesNotLaidOutYet)
{
    // There is no line feed before the 200000th unit, so all these words form a single paragraph
    // and the line breaks come from wrapping alone.
    QString text;
    for (int i = 0; text.size() < 200000; ++i)
        text += QStringLiteral("word%1 ").arg(i % 97);
    text += QStringLiteral("\nEnd.\n");
    TextViewHarness h(text);
    // A second layout manager over the same storage, with a container of the same size, gives the
    // reference. Enumerating the full range yields the start of every line, while the view's own
    // layout manager is left as it was.
    TextContainer wholeContainer(h.container.size());
    LayoutManager whole;
    whole.setTextContainer(&wholeContainer);
    whole.setTextStorage(&h.storage);
    std::vector<int> lineStarts;
    whole.enumerateLineFragments({ 0, h.storage.length() },
        [&](const auto& fragment, bool&) { lineStarts.push_back(fragment.glyphRange.location); });
    // Keeps the indices used below, up to 305, inside the vector, with lines to spare for the page
    // move.
    ASSERT_GT(lineStarts.size(), 400u);

    h.view->setSelection(TextSelection::caret(0));
    // The caret starts at column 0, so each Down must land exactly on the next line's start.
    // Asserting at every step stops at the first wrong line instead of reporting the ones that
    // follow from it.
    for (std::size_t line = 1; line <= 300; ++line) {
        QTest::keyClick(h.view.get(), Qt::Key_Down);
        ASSERT_EQ(h.view->selection().head, lineStarts[line]) << "line " << line;
    }
    QTest::keyClick(h.view.get(), Qt::Key_PageDown);
    const int head = h.view->selection().head;
    EXPECT_GT(head, lineStarts[305]);
    EXPECT_TRUE(h.view->viewport()->rect().intersects(h.view->textGeometry().caretRect().toRect()));
    // The words hold no capital letter, so a "Z" at the old head can only be the typed one.
    QTest::keyClicks(h.view.get(), QStringLiteral("Z"));
    EXPECT_EQ(h.storage.string().at(head), u'Z');
    QTest::keyClick(h.view.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(h.view->selection(), TextSelection::caret(h.storage.length()));
    EXPECT_TRUE(h.view->viewport()->rect().intersects(h.view->textGeometry().caretRect().toRect()));
    // This layout manager goes out of scope before the harness's storage does, so the two are
    // parted first, as the harness does with its own.
    whole.setTextStorage(nullptr);
}

TEST(TextView, KeysMoveAndExtendTheSelection)
{
    TextViewHarness h(kProse);
    h.view->setSelection(TextSelection::caret(4));
    // The second key press extends from the same anchor, giving { 4, 6 } and not { 5, 6 }.
    QTest::keyClick(h.view.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(h.view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(h.view->selection(), TextSelection(4, 6));
    QTest::keyClick(h.view.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(h.view->selection(), TextSelection::caret(int(kProse.size())));
}

TEST(TextView, ClicksSelectCharactersWordsAndParagraphs)
{
    TextViewHarness h(kProse);
    const int second = int(kProse.indexOf(QStringLiteral("Second")));
    const QPoint inWord = h.pointAt(second + 1); // inside "Second"
    // Clicks at one point add up: the first leaves a caret, the second takes the word, the third
    // the paragraph. They must follow one another at the same place. The paragraph is 25 units
    // long, 24 of text and its line feed.
    QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, inWord);
    EXPECT_TRUE(h.view->selection().isEmpty());
    QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, inWord);
    EXPECT_EQ(h.view->selectedRange(), TextRange(second, 6));
    QTest::mouseClick(h.view->viewport(), Qt::LeftButton, {}, inWord);
    EXPECT_EQ(h.view->selectedRange(), TextRange(second, 25)) << "the paragraph with its line feed";
}

TEST(TextView, MouseDragSelectsAndAutoScrollsPastTheEdge)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("Row %1\n").arg(i);
    TextViewHarness h(text);
    QWidget* viewport = h.view->viewport();
    // The point lies a quarter into character 1, nearer to its left edge, so the press puts the
    // anchor at 1.
    const QPoint start = h.pointAt(1);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, QPoint(start.x(), viewport->height() / 2));
    const int midway = h.view->selection().head;
    EXPECT_GT(midway, 1);
    // A move made by hand to a point 40 pixels below the viewport. It names no button as its
    // cause, since a move changes none, but lists the left one as held, which is what marks it as
    // part of the drag.
    QMouseEvent below(QEvent::MouseMove, QPointF(start.x(), viewport->height() + 40),
        viewport->mapToGlobal(QPointF(start.x(), viewport->height() + 40)), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &below);
    // The scrolling steps come from a timer while the pointer stays below the edge.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.view->verticalScrollBar()->value() > 0; }));
    // The release comes back inside the viewport, on its last row. By then the text has scrolled,
    // so the head there is beyond the one reached midway, while the anchor is still 1.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(start.x(), viewport->height() - 1));
    EXPECT_EQ(h.view->selection().anchor, 1);
    EXPECT_GT(h.view->selection().head, midway);
}

TEST(TextView, TypingIsOneUndoStepUntilTheCaretJumps)
{
    TextViewHarness h(QStringLiteral("start\n"));
    h.view->setSelection(TextSelection::caret(5));
    QTest::keyClicks(h.view.get(), QStringLiteral("abc"));
    EXPECT_EQ(h.storage.string(), QStringLiteral("startabc\n"));
    EXPECT_EQ(h.undo.undoCount(), 1);

    // The caret goes from 8 to 7, so "d" lands between "b" and "c". That jump ends the first
    // typing step, and the count becomes 2.
    QTest::keyClick(h.view.get(), Qt::Key_Left);
    QTest::keyClicks(h.view.get(), QStringLiteral("d"));
    EXPECT_EQ(h.storage.string(), QStringLiteral("startabdc\n"));
    EXPECT_EQ(h.undo.undoCount(), 2);

    // Each undo puts the caret back where its step began, 7 and then 5. Redo puts it after the
    // text it brings back, at 5 + 3 = 8.
    h.view->undo();
    EXPECT_EQ(h.storage.string(), QStringLiteral("startabc\n"));
    EXPECT_EQ(h.view->selection(), TextSelection::caret(7));
    h.view->undo();
    EXPECT_EQ(h.storage.string(), QStringLiteral("start\n"));
    EXPECT_EQ(h.view->selection(), TextSelection::caret(5));
    h.view->redo();
    EXPECT_EQ(h.storage.string(), QStringLiteral("startabc\n"));
    EXPECT_EQ(h.view->selection(), TextSelection::caret(8));
}

TEST(TextView, BackspaceAndDeleteRemoveWholeGraphemes)
{
    struct Case
    {
        const char* name;
        QString cluster;
    };
    // Each cluster is one character to the reader but several units in the string: the family has
    // 11 (four surrogate pairs and three joiners), the flag 4. Deleting by unit or by code point
    // would leave a remainder between "a" and "b".
    const Case cases[] = {
        { "ZwjFamily",
            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466") },
        { "CombiningMarks", QStringLiteral("e\u0301\u0323") },
        { "Flag", QStringLiteral("\U0001F1EF\U0001F1F5") },
        { "SkinTone", QStringLiteral("\U0001F44D\U0001F3FD") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextViewHarness h(QStringLiteral("a") + c.cluster + QStringLiteral("b\n"));
        h.view->setSelection(TextSelection::caret(1 + int(c.cluster.size())));
        QTest::keyClick(h.view.get(), Qt::Key_Backspace);
        EXPECT_EQ(h.storage.string(), QStringLiteral("ab\n"));
        EXPECT_EQ(h.view->selection(), TextSelection::caret(1));
        // Undo brings the cluster back, so that Delete can be tried from its front after Backspace
        // was tried from its end.
        h.view->undo();
        h.view->setSelection(TextSelection::caret(1));
        QTest::keyClick(h.view.get(), Qt::Key_Delete);
        EXPECT_EQ(h.storage.string(), QStringLiteral("ab\n"));
    }
}

// Builds the event an input method sends while composing: the whole text is underlined and the
// cursor stands at its end. In a Cursor attribute the length is not an extent; a value other than
// 0 makes the cursor visible.
QInputMethodEvent preeditEvent(const QString& text)
{
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    return QInputMethodEvent(text,
        { { QInputMethodEvent::TextFormat, 0, int(text.size()), underline },
            { QInputMethodEvent::Cursor, int(text.size()), 1, QVariant() } });
}

TEST(TextView, CompositionStaysOutOfTheTextUntilItsCommitIsOneEdit)
{
    TextViewHarness h(QStringLiteral("ab\n"));
    h.view->setSelection(TextSelection::caret(1));
    const QRectF caretBefore = h.view->textGeometry().caretRect();
    // Counts over the whole composition, so the final value of 1 also shows that none of the three
    // preedit steps reported a change.
    int changes = 0;
    QObject::connect(h.view.get(), &TextView::textChanged, [&changes] { ++changes; });
    for (const QString& step :
        { QStringLiteral("n"), QStringLiteral("に"), QStringLiteral("にほ") }) {
        QInputMethodEvent event = preeditEvent(step);
        QApplication::sendEvent(h.view.get(), &event);
        EXPECT_EQ(h.storage.string(), QStringLiteral("ab\n"));
        EXPECT_TRUE(h.view->composition().isActive());
        // The range starts at the caret and has the length of the newest step, 1, 1 and then 2:
        // each preedit replaces the one before. The surrounding text reported to the input method
        // holds neither the preedit nor the line feed.
        EXPECT_EQ(h.view->composition().range(), TextRange(1, int(step.size())));
        EXPECT_EQ(h.view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("ab"));
    }
    const QRectF rect = h.view->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_GE(rect.width(), 1);
    EXPECT_GT(rect.left(), caretBefore.left()) << "the candidate window follows the preedit";

    // An event with a commit string and no preedit ends the composition. The two characters go in
    // at 1, which leaves the caret at 3.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(h.view.get(), &commit);
    EXPECT_EQ(h.storage.string(), QStringLiteral("a日本b\n"));
    EXPECT_FALSE(h.view->composition().isActive());
    EXPECT_EQ(h.view->selection(), TextSelection::caret(3));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(h.undo.undoCount(), 1);
    h.view->undo();
    EXPECT_EQ(h.storage.string(), QStringLiteral("ab\n"));
}

TEST(TextView, CommitReplacesTheRangeTheInputMethodNames)
{
    TextViewHarness h(QStringLiteral("hello wrld\n"));
    h.view->setSelection(TextSelection::caret(10));
    QInputMethodEvent commit;
    // The start counts from the caret: 10 - 4 = 6, so the four units of "wrld" are replaced and
    // the caret ends at 6 + 5 = 11.
    commit.setCommitString(QStringLiteral("world"), -4, 4);
    QApplication::sendEvent(h.view.get(), &commit);
    EXPECT_EQ(h.storage.string(), QStringLiteral("hello world\n"));
    EXPECT_EQ(h.view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 11);
    EXPECT_EQ(
        h.view->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhMultiLine, int(Qt::ImhMultiLine));
}

// Turns down every change, to show that typing and deleting ask shouldChangeText before they touch
// the text.
class RefusingView : public TextView
{
public:
    using TextView::TextView;
    bool shouldChangeText(TextRange, const std::optional<QString>&) override { return false; }
};

TEST(TextView, RefusedChangeLeavesTextSelectionAndHistory)
{
    TextViewHarness h(QStringLiteral("fixed\n"));
    RefusingView view(h.storage, h.layoutManager, h.container);
    // The view records into the same undo manager the test looks at; without this the check that
    // nothing can be undone would prove nothing.
    view.undoRecording().setManager(&h.undo);
    view.setSelection(TextSelection::caret(2));
    QTest::keyClicks(&view, QStringLiteral("xy"));
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(h.storage.string(), QStringLiteral("fixed\n"));
    EXPECT_EQ(view.selection(), TextSelection::caret(2));
    EXPECT_FALSE(h.undo.canUndo());
}

TEST(TextView, CopyWritesTextAndRtfAndPasteInsertsText)
{
    TextViewHarness h(QStringLiteral("copy me\n"));
    h.view->setSelection({ 0, 4 });
    h.view->copy();
    // The clipboard owns this object and may drop it when its contents change, so it is examined
    // before the cut below.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("copy"));
    EXPECT_TRUE(data->data(Pasteboard::kRtf).startsWith("{\\rtf1"));
    EXPECT_TRUE(data->data(Pasteboard::kRtf).contains(h.font.family().toUtf8()));
    // Index 7 is just before the line feed, so the pasted word joins the first line.
    h.view->setSelection(TextSelection::caret(7));
    h.view->paste();
    EXPECT_EQ(h.storage.string(), QStringLiteral("copy mecopy\n"));
    h.view->setSelection({ 0, 5 });
    h.view->cut();
    EXPECT_EQ(h.storage.string(), QStringLiteral("mecopy\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("copy "));
}

TEST(TextView, DropInsertsTextAtTheIndexAndSelectsIt)
{
    TextViewHarness h(QStringLiteral("left right\n"));
    QMimeData data;
    data.setText(QStringLiteral("middle "));
    // Index 5 is the start of "right". The seven units dropped there are selected afterwards,
    // which gives the range (5, 7) used for the drag pixmap.
    EXPECT_TRUE(h.view->dropMimeData(data, 5, false));
    EXPECT_EQ(h.storage.string(), QStringLiteral("left middle right\n"));
    EXPECT_EQ(h.view->selectedRange(), TextRange(5, 7));
    const QPixmap pixmap = h.view->textDrag().pixmap(h.view->selectedRange(), nullptr);
    EXPECT_GT(pixmap.width(), 20);
}

TEST(TextView, ReplaceAllIsOneUndoStepAndMatchesAreMarked)
{
    TextViewHarness h(QStringLiteral("cat and cat and Cat\n"));
    // Without options the search ignores case, so "Cat" at 16 counts as well. The replacement
    // below is case-sensitive and changes only the matches at 0 and 8.
    EXPECT_EQ(h.view->marks().showFindMatches(QStringLiteral("cat"), {}), 3);
    EXPECT_TRUE(h.view->findCommands().findNext(QStringLiteral("cat"), {}, FindDirection::Forward));
    EXPECT_EQ(h.view->selectedRange(), TextRange(0, 3));
    EXPECT_EQ(h.view->findCommands().replaceAllMatches(
                  QStringLiteral("cat"), FindOption::CaseSensitive, QStringLiteral("dog")),
        2);
    EXPECT_EQ(h.storage.string(), QStringLiteral("dog and dog and Cat\n"));
    EXPECT_EQ(h.undo.undoCount(), 1);
    // The marks keep the options they were shown with, not those of the replacement, and are
    // brought up to date after both the edit and its undo.
    EXPECT_EQ(h.view->marks().findMatches().size(), 1u)
        << "the marks follow the text: only \"Cat\" is left";
    h.view->undo();
    EXPECT_EQ(h.storage.string(), QStringLiteral("cat and cat and Cat\n"));
    EXPECT_EQ(h.view->marks().findMatches().size(), 3u);
}

// Exempts one word from spelling marks. The hook receives a range of the stored text, not the word
// itself, so it has to look the word up.
class CodeAwareView : public TextView
{
public:
    using TextView::TextView;

protected:
    bool shouldMarkMisspelling(TextRange word) const override
    {
        return textStorage().string().mid(word.location, word.length) != QStringLiteral("zorg");
    }
};

TEST(TextView, ContinuousSpellCheckingMarksVisibleMisspellingsTheViewAllows)
{
    SpellChecker checker;
    // Dictionaries differ between machines, so the test is skipped, not failed, where this one is
    // not installed.
    if (!checker.setLanguage(QStringLiteral("en_US")))
        GTEST_SKIP() << "no en_US dictionary installed";
    TextViewHarness h(QStringLiteral("A sentance with zorg and speling.\n"));
    CodeAwareView view(h.storage, h.layoutManager, h.container);
    // This view is not the one the harness has sized and shown, and marking works on the visible
    // text, so it needs a size of its own.
    view.resize(420, 300);
    view.undoRecording().setManager(&h.undo);
    // The checker is captured by reference. It is declared before the view and therefore outlives
    // it.
    view.marks().setSpellingChecker([&checker](const QString& text, TextRange range) {
        return checker.misspelledRanges(text, range);
    });
    view.marks().setSpellCheckingEnabled(true);
    // "sentance" is at 2 and "speling" at 25; "zorg" at 16 is left out by the hook. Inserting the
    // four units of "Oh. " moves both ranges on by 4, with their lengths unchanged.
    const std::vector<TextRange> expected { { 2, 8 }, { 25, 7 } };
    EXPECT_EQ(view.marks().misspelledRanges(), expected);
    view.setSelection(TextSelection::caret(0));
    view.insertText(QStringLiteral("Oh. "));
    const std::vector<TextRange> shifted { { 6, 8 }, { 29, 7 } };
    EXPECT_EQ(view.marks().misspelledRanges(), shifted) << "marks move with the text";
    view.marks().setSpellCheckingEnabled(false);
    EXPECT_TRUE(view.marks().misspelledRanges().empty());
}

TEST(TextView, AccessibilityExposesTextAndCaret)
{
    TextViewHarness h(QStringLiteral("read me\n"));
    h.view->setSelection({ 5, 7 });
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(h.view.get());
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // The count includes the line feed. The cursor position is the head of the selection, and the
    // end offsets are exclusive, so 5 to 7 covers "me".
    EXPECT_EQ(text->characterCount(), 8);
    EXPECT_EQ(text->text(0, 4), QStringLiteral("read"));
    EXPECT_EQ(text->cursorPosition(), 7);
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 7);
    // Setting the cursor through accessibility goes to the view itself and collapses the
    // selection.
    text->setCursorPosition(1);
    EXPECT_EQ(h.view->selection(), TextSelection::caret(1));
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
}

} // namespace
} // namespace wendroft
