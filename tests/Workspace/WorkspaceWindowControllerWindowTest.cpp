/*
 * Drives complete workspace windows with keys, mouse clicks, drops and pasted text, and checks
 * what a user would then see: tab titles, carets, counts, outline rows, window geometry and saved
 * bytes. Each test writes its files, opens them through the shell and takes the current tab's
 * EditorViewController as the pane to work on. Loading, counting, outlining and saving can finish
 * after the triggering event, so the checks on them wait with qWaitFor. The tests on long texts
 * compare the results kept up during editing with a fresh reading of the whole text, which serves
 * as the reference.
 */
#include "Workspace/WorkspaceWindowController.h"

#include "App/ShellFixture.h"
#include "Editor/ChunkedTextStatistics.h"
#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"
#include "Navigation/OutlineViewController.h"
#include "Navigation/SourceEditor.h"
#include "Platform/Text/TextView.h"
#include "Support/TestOutput.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabStripView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The real program's shell with workspace windows, in a home folder of its own; the window is
// shown on the test display and driven by keys and the mouse.
class WorkspaceWindow : public test::ShellFixture
{
protected:
    // Opens as the Open command does, in the window's own size.
    WorkspaceWindowController* open(const QString& path) { return openToType(path, std::nullopt); }

    // value() gives an empty string for an index out of range, so a wrong index fails the
    // comparison instead of stopping the program.
    static QString currentName(const WorkspaceWindowController* window)
    {
        return window->tabTitles().value(window->currentIndex());
    }

    // Sends the key to the widget that has the focus, as the keyboard would. Qt reports a focus
    // widget only while one of the program's windows is active, hence the activation first; the
    // window itself is the fallback when nothing in it has the focus.
    static void key(WorkspaceWindowController* window, int key, Qt::KeyboardModifiers modifiers)
    {
        EXPECT_TRUE(takeActivation(window->window()));
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : window->window(), Qt::Key(key), modifiers);
    }
};

TEST_F(WorkspaceWindow, KeysAndMouseSwitchTabsCloseOneAndDragAnother)
{
    open(write(QStringLiteral("a.md"), "# Alpha\n"));
    open(write(QStringLiteral("b.md"), "# Beta\n"));
    WorkspaceWindowController* window = open(write(QStringLiteral("c.md"), "# Gamma\n"));
    // Three opens still make one window: each later file becomes a tab of it, and the last one
    // opened is current.
    ASSERT_EQ(m_delegate->windows().size(), 1);
    ASSERT_EQ(window->tabTitles(), (QStringList { "a.md", "b.md", "c.md" }));
    EXPECT_EQ(currentName(window), QStringLiteral("c.md"));

    // c.md is the last of the three, so going forward wraps round to a.md, and going back from
    // there wraps to c.md again.
    key(window, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(currentName(window), QStringLiteral("a.md"));
    key(window, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(currentName(window), QStringLiteral("c.md"));
    key(window, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(currentName(window), QStringLiteral("b.md"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->current().file != nullptr; }));
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("b.md[*]"));

    TabStripView* strip = window->container()->tabStrip();
    // The strip's frames are in its own coordinates, which is what mouseClick expects, so the
    // centre can be passed on after rounding.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->frames().tabs[0].center().toPoint());
    EXPECT_EQ(currentName(window), QStringLiteral("a.md"));

    // Closing the first tab leaves index 0 to the tab that followed it, so b.md becomes current.
    key(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(window->tabTitles(), (QStringList { "b.md", "c.md" }));
    EXPECT_EQ(currentName(window), QStringLiteral("b.md"));

    // Dragging the first tab past the second puts it last, still selected.
    const QPoint grab = strip->frames().tabs[0].center().toPoint();
    QTest::mousePress(strip, Qt::LeftButton, {}, grab);
    // The pointer moves in steps of 10 up to 260, so the strip sees a drag and not a single jump.
    // Each position is reckoned from the point where the tab was grabbed, because the frames may
    // shift during the drag.
    for (int dx = 10; dx <= 260; dx += 10)
        QTest::mouseMove(strip, grab + QPoint(dx, 0));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, grab + QPoint(260, 0));
    EXPECT_EQ(window->tabTitles(), (QStringList { "c.md", "b.md" }));
    EXPECT_EQ(currentName(window), QStringLiteral("b.md"));
    // The selection stays with b.md, so its index goes from 0 to 1.
    EXPECT_EQ(strip->selected(), 1);
}

TEST_F(WorkspaceWindow, ALargeFileOpensInSourceModeAndTheStatusBarCountsWords)
{
    QByteArray large;
    // Each line is 57 bytes long and holds eight words. 600 * 1024 is 614400, so the loop stops
    // after 10779 lines, which makes 86232 words.
    while (large.size() < 600 * 1024)
        large += "Lorem ipsum dolor sit amet, consectetur adipiscing elit.\n";
    WorkspaceWindowController* window = open(write(QStringLiteral("large.md"), large));
    EditorViewController& pane = window->current().editorVC();
    EXPECT_TRUE(pane.isSourceMode());
    EXPECT_TRUE(pane.source().scrollView()->isVisible());
    EXPECT_FALSE(pane.editor().textView()->isVisible());
    const int lines = int(large.count('\n'));
    // Counting may end after the file is shown, so the status bar is polled. The space after the
    // number keeps a longer number with the same first digits from passing.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return pane.statusBar()->statistics().startsWith(QString::number(lines * 8) + u' ');
    })) << pane.statusBar()->statistics().toStdString();

    // Typing counts again once the typing pauses.
    WorkspaceWindowController* small = open(write(QStringLiteral("small.md"), "One two\n"));
    // small.md opens in the same window, so its pane is that of the new current tab. End puts the
    // caret behind One two, and the typed words bring the count to four.
    EditorViewController& typed = small->current().editorVC();
    QTest::keyClick(typed.activeTextView(), Qt::Key_End);
    QTest::keyClicks(typed.activeTextView(), QStringLiteral(" three four"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return typed.statusBar()->statistics().startsWith(QStringLiteral("4 words"));
    })) << typed.statusBar()->statistics().toStdString();
}

// The counts and the outline of a long text follow typing, deleting and pasting at the edges of
// the pieces they are kept in, and equal those of the saved file opened afresh.
TEST_F(WorkspaceWindow, CountsAndOutlineOfALargeFileFollowEditsAndMatchTheSavedFile)
{
    QByteArray large;
    // Every seventh round adds a heading and a fenced block; the others add prose. CRLF and LF
    // endings are mixed, and the Han characters take three bytes each in UTF-8, so byte offsets
    // and text locations differ.
    for (int line = 0; large.size() < 600 * 1024; ++line) {
        large += line % 7 == 0
            ? "# Heading\r\n```\ncode in a fence\n```\n"
            : "Lorem ipsum dolor sit amet, 漢字 consectetur adipiscing elit.\r\n";
    }
    const QString path = write(QStringLiteral("counted.md"), large);
    WorkspaceWindowController* window = open(path);
    EditorViewController& pane = window->current().editorVC();
    ASSERT_TRUE(pane.isSourceMode());
    key(window, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    // The first counts and the first outline must be there before any edit. Otherwise the edits
    // would be part of that first full reading, and the test would not reach the updating it is
    // about.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !pane.statusBar()->statistics().isEmpty() && !window->outline()->items().isEmpty();
    }));
    TextView* view = pane.activeTextView();
    // An empty selection is just a caret, so the keys insert text at the location and replace
    // nothing.
    const auto typeAt = [&](int location, const QString& keys) {
        view->setSelectedRange(TextRange { location, 0 });
        QTest::keyClicks(view, keys);
    };
    // Reads the outline from the whole current Markdown each time it is called, which makes it the
    // reference for the outline kept up in the window.
    const auto wholeOutline = [&] { return SourceEditor::outline(pane.markdownSnapshot()()); };
    // Words joined and split at the chunk edges, a heading made and one unmade, lines deleted.
    const int edge = ChunkedTextStatistics::kChunkLength;
    const QString text = QString::fromUtf8(large);
    typeAt(edge, QStringLiteral("joined"));
    typeAt(2 * edge, QStringLiteral(" split "));
    typeAt(3 * edge - 1, QStringLiteral("qx"));
    typeAt(int(text.indexOf(u"Lorem", edge)), QStringLiteral("## New "));
    view->setSelectedRange(TextRange { int(text.indexOf(u"# Heading", 2 * edge)) + 1, 0 });
    QTest::keyClick(view, Qt::Key_Backspace);
    view->setSelectedRange(TextRange { edge + 100, 0 });
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->outline()->items() == wholeOutline(); }));

    // A paste across an edge that opens a fence hides every heading after it.
    QApplication::clipboard()->setText(QStringLiteral("pasted 漢字words\r\n```\nfenced\r\n"));
    // The six selected characters lie three on each side of the fourth edge, and the paste
    // replaces them. The unclosed fence in it turns the pairing round: the file's next fence line
    // closes the pasted one, and the line that used to close a block now opens one that runs over
    // the following heading.
    view->setSelectedRange(TextRange { 4 * edge - 3, 6 });
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    // After the paste the caret stands behind the pasted text, so Delete takes the character that
    // followed the selection.
    QTest::keyClick(view, Qt::Key_Delete);

    key(window, Qt::Key_S, Qt::ControlModifier);
    // Saving may go on after the key event returns. The file is read only once the tab is no
    // longer dirty, as it could still hold the old text before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString savedText = QString::fromUtf8(saved.readAll());
    // This editor belongs to no window and has seen no edit, so its counts come from reading the
    // saved text in one go. It starts in source mode like the pane, so that both count the
    // Markdown itself.
    EditorViewController fresh;
    fresh.load(savedText, std::nullopt, std::nullopt, StartMode::Source);
    // Waiting for these counts first gives the comparison below a filled text to match and not an
    // empty one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.statusBar()->statistics().isEmpty(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return pane.statusBar()->statistics() == fresh.statusBar()->statistics();
    })) << pane.statusBar()->statistics().toStdString()
        << " against " << fresh.statusBar()->statistics().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->outline()->items() == wholeOutline(); }));
    EXPECT_EQ(OutlineItem::titles(window->outline()->items()),
        OutlineItem::titles(SourceEditor::outline(savedText)));
    test::savePictureToLookAt(window->window()->grab(), QStringLiteral("counts-and-outline.png"));
}

// Typing in a long text hands the outline what changed; a heading clicked afterwards still takes
// the caret to its start, and the rows show what a whole read finds.
TEST_F(WorkspaceWindow, OutlineOfALargeFileFollowsTypingAndAClickedHeadingTakesTheCaret)
{
    QByteArray large;
    // Each section is a numbered heading, a fenced block and 39 lines of prose. 600 * 1024 bytes
    // take more than 500 of them, so sections 10, 100, 200, 300 and 400, which the test looks for,
    // all exist.
    for (int line = 0; large.size() < 600 * 1024; ++line) {
        large += line % 40 == 0
            ? "## Section " + QByteArray::number(line / 40) + "\n```\ncode\n```\n"
            : QByteArray("Lorem ipsum dolor sit amet.\n");
    }
    WorkspaceWindowController* window = open(write(QStringLiteral("sections.md"), large));
    EditorViewController& pane = window->current().editorVC();
    ASSERT_TRUE(pane.isSourceMode());
    key(window, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    const auto wholeOutline = [&] { return SourceEditor::outline(pane.markdownSnapshot()()); };
    // The outline must equal a whole reading before the first edit, so that a later difference can
    // come only from following the typing.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !window->outline()->items().isEmpty()
            && window->outline()->items() == wholeOutline();
    }));
    TextView* view = pane.activeTextView();
    const auto typeAt = [&](int location, const QString& keys) {
        view->setSelectedRange(TextRange { location, 0 });
        QTest::keyClicks(view, keys);
    };
    // A letter near the start moves every heading after it: from then on the outline takes only
    // what changes.
    typeAt(int(QString::fromUtf8(large).indexOf(u"Lorem")) + 5, QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->outline()->items() == wholeOutline(); }));
    // Taken once the x is in, so locations found in this text are those of the view.
    const QString text = pane.markdownSnapshot()();
    // Edits from later to earlier, so that each location still holds: a line of code, a heading
    // retitled, one made and one unmade.
    typeAt(
        int(text.indexOf(u"code", text.indexOf(u"## Section 300\n"))) + 4, QStringLiteral("# no"));
    // The typed mark and the new line stay inside the fenced block. They must not make a heading,
    // yet they move each heading after them.
    QTest::keyClick(view, Qt::Key_Return);
    // ## Section 200 is 14 characters long, so the caret lands at the end of the heading, before
    // its line break.
    typeAt(int(text.indexOf(u"## Section 200\n")) + 14, QStringLiteral(" two hundred"));
    // The match starts at the full stop of one line of prose; adding 2 skips it and the line
    // break, so the typed marks open the next line and make it a heading.
    typeAt(int(text.indexOf(u".\nLorem", text.indexOf(u"## Section 100\n"))) + 2,
        QStringLiteral("### Made "));
    // The caret stands right behind the two number signs. Two backspaces remove them, and the line
    // turns into ordinary text.
    view->setSelectedRange(TextRange { int(text.indexOf(u"## Section 10\n")) + 2, 0 });
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->outline()->items() == wholeOutline(); }));

    QListWidget* rows = window->outline()->table();
    const QList<OutlineItem> headings = window->outline()->items();
    // The rows shown are compared with the outline's items one by one, since a correct list of
    // items could still be shown by stale rows.
    for (int row = 0; row < rows->count(); ++row)
        ASSERT_EQ(rows->item(row)->text(), headings[row].title) << row;
    // "### Made " before it, "##" deleted before that.
    EXPECT_TRUE(headings.contains(OutlineItem { 2, QStringLiteral("Section 200 two hundred"),
        int(text.indexOf(u"## Section 200\n")) + 9 - 2 }));
    const qsizetype far
        = std::ranges::find(headings, QStringLiteral("Section 400"), &OutlineItem::title)
        - headings.begin();
    // When no title matches, find returns the end and far equals the size. Stopping here avoids
    // reading past the list below.
    ASSERT_LT(far, headings.size());
    // The row has to be scrolled into view first, as the click needs a point inside the visible
    // viewport.
    rows->scrollToItem(rows->item(int(far)));
    QTest::mouseClick(
        rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(int(far))).center());
    const int caret = view->selectedRange().location;
    // The location must include the shifts made by the edits above it. A stale one would put the
    // caret some characters away from the heading, which the text check on the next line would
    // show as well.
    EXPECT_EQ(caret, headings[far].location);
    EXPECT_TRUE(pane.markdownSnapshot()().mid(caret).startsWith(u"## Section 400\n"));
    EXPECT_EQ(rows->currentRow(), far) << "the caret's heading is marked";
    test::savePictureToLookAt(
        window->window()->grab(), QStringLiteral("outline-follows-typing.png"));
}

// The rich view's counts of a long document follow typing, deleting and pasting at the edges of
// the pieces they are kept in, and equal a fresh count and that of the saved file opened afresh.
TEST_F(WorkspaceWindow, RichCountsOfALongDocumentFollowEditsAndMatchTheSavedFile)
{
    QByteArray markdown;
    // 300 KiB is half the size used for the source mode tests: many chunks long, yet small enough
    // to open in the rich view, as the assertion after opening confirms.
    for (int block = 0; markdown.size() < 300 * 1024; ++block) {
        markdown += block % 5 == 0
            ? "# Heading\n\n"
            : "Lorem ipsum dolor sit amet, 漢字 consectetur adipiscing elit.\n\n";
    }
    const QString path = write(QStringLiteral("rich.md"), markdown);
    WorkspaceWindowController* window = open(path);
    EditorViewController& pane = window->current().editorVC();
    ASSERT_FALSE(pane.isSourceMode());
    TextView* view = pane.activeTextView();
    // What the status bar says of the text as it is, counted afresh.
    const auto showsFreshCount = [&] {
        // Counts the text of the rich editor's storage, which is what the reader sees, and not the
        // Markdown behind it.
        const TextStatistics fresh = DocumentOutline::statistics(pane.editor().storage().text());
        const QString shown = pane.statusBar()->statistics();
        // The word count is matched at the start and the character count between spaces. Without
        // these bounds, 120 would also be found inside 1120 or 1205.
        return shown.startsWith(QString::number(fresh.words) + u' ')
            && shown.contains(u' ' + QString::number(fresh.characters) + u' ');
    };
    // qWaitFor gives up after 5 seconds by default; a document this long gets 20.
    ASSERT_TRUE(QTest::qWaitFor(showsFreshCount, 20000))
        << pane.statusBar()->statistics().toStdString();
    const auto typeAt = [&](int location, const QString& keys) {
        view->setSelectedRange(TextRange { location, 0 });
        QTest::keyClicks(view, keys);
    };
    // Words joined and split at the chunk edges, characters deleted, a paste across an edge.
    const int edge = ChunkedTextStatistics::kChunkLength;
    typeAt(edge, QStringLiteral("joined"));
    typeAt(2 * edge, QStringLiteral(" split "));
    typeAt(3 * edge - 1, QStringLiteral("qx"));
    view->setSelectedRange(TextRange { edge + 100, 0 });
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(view, Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("pasted 漢字words and more"));
    // The selection reaches from three characters before the fourth edge to three after it, so a
    // single paste changes the text on both sides.
    view->setSelectedRange(TextRange { 4 * edge - 3, 6 });
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor(showsFreshCount, 20000))
        << pane.statusBar()->statistics().toStdString();

    key(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EditorViewController fresh;
    // The saved file is loaded in rich mode, because a count in source mode would include the
    // Markdown marks and could not equal the pane's.
    fresh.load(QString::fromUtf8(saved.readAll()), std::nullopt, std::nullopt, StartMode::Rich);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.statusBar()->statistics().isEmpty(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return pane.statusBar()->statistics() == fresh.statusBar()->statistics();
    })) << pane.statusBar()->statistics().toStdString()
        << " against " << fresh.statusBar()->statistics().toStdString();
    test::savePictureToLookAt(window->window()->grab(), QStringLiteral("rich-counts.png"));
}

// The source button of the status bar, clicked with the mouse.
void toggleSource(EditorViewController& pane)
{
    // The click may return before the mode has changed, so callers wait for isSourceMode() to turn
    // before they touch the other view.
    StatusIconButton* button = pane.statusBar()->sourceButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

TEST_F(WorkspaceWindow, HeadingEditedInSourceModeShowsInRichModeAndIsTheOnlyBlockSaved)
{
    // The doubled spaces, the single stars and the star bullets are spellings that a rewrite of
    // the whole document could easily normalize. They show that blocks left alone are saved byte
    // for byte.
    const QByteArray original = "# Notes\n\nA paragraph  with *odd*   spacing.\n\n## Later\n\n"
                                "* star item\n* another\n";
    const QString path = write(QStringLiteral("notes.md"), original);
    WorkspaceWindowController* window = open(path);
    EditorViewController& pane = window->current().editorVC();
    // Two characters into Later: a place inside a word, so a caret that merely jumps to the start
    // of the block on switching is noticed.
    const int caret = int(pane.editor().storage().string().indexOf(QStringLiteral("Later"))) + 2;
    pane.editor().textView()->setSelectedRange(TextRange { caret, 0 });

    toggleSource(pane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.isSourceMode(); }));
    // Brings the focus to the source text, since the keys that follow go to whichever widget has
    // it.
    ASSERT_TRUE(takeActivation(window->window(), pane.activeTextView()));
    // The rich text lacks the Markdown marks, so the same letter has another location here. The
    // original is plain ASCII, so the byte index from indexOf is also the character's location.
    EXPECT_EQ(pane.source().textView()->selectedRange().location, original.indexOf("Later") + 2);
    key(window, Qt::Key_End, {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" on"));

    toggleSource(pane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.isSourceMode(); }));
    EXPECT_TRUE(pane.editor().storage().string().contains(QStringLiteral("Later on\n")));
    // End moved the caret 3 characters on, from behind La to behind Later, and the typed text
    // added 3 more, hence 6 beyond the first caret.
    EXPECT_EQ(pane.editor().textView()->selectedRange().location, caret + 6);
    EXPECT_TRUE(window->current().isDirty());

    key(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->current().isDirty(); }));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The expected file is the original with one line replaced, so any other changed byte fails
    // the comparison.
    QByteArray expected = original;
    expected.replace("## Later\n", "## Later on\n");
    EXPECT_EQ(saved.readAll(), expected);
}

TEST_F(WorkspaceWindow, LinkToAnotherMarkdownFileOpensItInATabScrolledToItsHeading)
{
    // The 150 paragraphs push the heading below the visible part, so the scroll bar has to leave 0
    // for the heading to come into view.
    QByteArray target = "# Target\n\n";
    for (int i = 0; i < 150; ++i)
        target += "Filler paragraph " + QByteArray::number(i) + ".\n\n";
    target += "## Second part\n\nThe end.\n";
    write(QStringLiteral("target.md"), target);
    WorkspaceWindowController* window = open(
        write(QStringLiteral("start.md"), "See [the second part](target.md#second-part).\n"));
    // The pointer is used again after target.md has become current. That works because a tab just
    // left is among the recent background tabs, which keep their panes.
    auto* view = static_cast<MarkdownTextView*>(window->current().editorVC().editor().textView());
    // Clicking links belongs to the mouse handling; following one is what the click calls.
    view->links().open(QStringLiteral("target.md#second-part"));

    ASSERT_EQ(window->tabTitles(), (QStringList { "start.md", "target.md" }));
    EXPECT_EQ(currentName(window), QStringLiteral("target.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->current().file != nullptr; }));
    // The file was still loading when the request returned: nothing to scroll to yet.
    view->links().open(QStringLiteral("target.md#second-part"));
    EditorViewController& pane = window->current().editorVC();
    // The link names the heading as second-part, in lower case and with a hyphen, while the text
    // has Second part. The search finds the heading itself, as nothing else in the file is spelled
    // that way.
    const int heading
        = int(pane.editor().storage().string().indexOf(QStringLiteral("Second part")));
    EXPECT_EQ(pane.editor().textView()->selectedRange().location, heading);
    EXPECT_GT(pane.editor().textView()->verticalScrollBar()->value(), 0);
}

TEST_F(WorkspaceWindow, TheSourceModeShortcutSwitchesModesAndTheMenuItemFollows)
{
    WorkspaceWindowController* window = open(write(QStringLiteral("notes.md"), "# Notes\n"));
    EditorViewController& pane = window->current().editorVC();
    const Command toggle { CommandName::ToggleSourceMode };
    // A menu item takes its check mark from validateCommand, so asking it after each switch shows
    // what the menu would show for the current tab.
    EXPECT_FALSE(window->validateCommand(toggle)->checked);

    key(window, Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.isSourceMode(); }));
    EXPECT_TRUE(window->validateCommand(toggle)->checked);
    // Source mode holds the Markdown as it is in the file, with its marks and the final line
    // break.
    EXPECT_EQ(pane.source().textView()->textStorage().string(), QStringLiteral("# Notes\n"));

    key(window, Qt::Key_Slash, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.isSourceMode(); }));
    EXPECT_FALSE(window->validateCommand(toggle)->checked);
}

TEST_F(WorkspaceWindow, DroppedMarkdownFilesAndFoldersOpenAndOtherFilesAreIgnored)
{
    WorkspaceWindowController* window = open(write(QStringLiteral("start.md"), "Start here.\n"));
    auto* view = static_cast<MarkdownTextView*>(window->current().editorVC().editor().textView());
    // Builds the data that a file manager would hand over, a list of local file URLs, and passes
    // it straight to the view. The result says whether the drop was accepted.
    const auto drop = [view](const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        return view->dropMimeData(data, 0, false);
    };
    const QString pdf = write(QStringLiteral("paper.pdf"), "%PDF-1.4\n");
    // The extension is in capitals on purpose: it must count as Markdown whatever its case.
    const QString notes = write(QStringLiteral("notes.MD"), "# Dropped\n");

    // Nothing in this drop can be opened, so it is refused. With the notes added, one file that
    // can be opened is enough to accept the drop, and the PDF is passed over.
    EXPECT_FALSE(drop({ pdf }));
    EXPECT_EQ(window->tabTitles(), (QStringList { "start.md" }));
    EXPECT_TRUE(drop({ pdf, notes }));
    EXPECT_EQ(window->tabTitles(), (QStringList { "start.md", "notes.MD" }));
    // The view handles the drop as a request to open; the paths must not end up as text in the
    // document it was dropped on.
    EXPECT_EQ(view->textStorage().string(), QStringLiteral("Start here.\n"));

    ASSERT_TRUE(QDir(m_home.path()).mkdir(QStringLiteral("project")));
    EXPECT_TRUE(drop({ m_home.filePath(QStringLiteral("project")) }));
    // A folder opens in a window of its own as the workspace root, not as a tab, so the first
    // window keeps its tabs.
    ASSERT_EQ(m_delegate->windows().size(), 2);
    // value_or turns a missing root into an empty string, which then simply fails the comparison.
    EXPECT_EQ(m_delegate->windows().last()->workspaceRoot().value_or(QString()),
        m_home.filePath(QStringLiteral("project")));
}

// Looked at by hand: three tabs (a.md with its dirty dot), the recovered draft selected under its
// banner, the status bar with the counts.
TEST_F(WorkspaceWindow, ScreenshotOfThreeTabsWithADirtyOneABannerAndTheStatusBar)
{
    UserDefaults::standard().setValue(Settings::kAutosave.key, false); // keeps it dirty
    WorkspaceWindowController* window = open(
        write(QStringLiteral("a.md"), "# Alpha\n\nA first document with a few words in it.\n"));
    // End goes to the end of the first line, so the addition lands in the heading and makes the
    // first tab dirty before the others open.
    QTest::keyClick(window->current().editorVC().activeTextView(), Qt::Key_End);
    QTest::keyClicks(window->current().editorVC().activeTextView(), QStringLiteral(" Edited."));
    open(write(QStringLiteral("notes.md"), "# Notes\n\n- one\n- two\n"));
    window->openRecovered({ QUuid::createUuid(), m_home.filePath(QStringLiteral("draft.md")),
        QStringLiteral("# Recovered\n\nText that was **not saved** when the *program* stopped, "
                       "with `code` and [a link](https://example.org).\n\n"
                       "- [x] a done task\n- [ ] an open one\n\n> A quoted line.\n\n"
                       "```cpp\nint main() { return 0; }\n```\n\n"
                       "| Name | Count |\n|------|------:|\n| one | 1 |\n"),
        QDateTime::currentDateTimeUtc() });
    // A fixed size keeps pictures from different runs comparable.
    window->window()->resize(1000, 700);
    EditorViewController& pane = window->current().editorVC();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.statusBar()->statistics().isEmpty(); }));
    // Both the loading and the saving work must be done before the picture is taken. The check
    // below then also shows that no save cleaned the first tab in the meantime.
    ASSERT_TRUE(test::drain(TabLoader::queue(), TabSaver::fileQueue()));
    EXPECT_TRUE(window->tabs()[0]->isDirty());
    EXPECT_TRUE(pane.isBannerShown());

    const QImage shot = window->window()->grab().toImage();
    EXPECT_TRUE(wendroft::test::savePictureToLookAt(shot, QStringLiteral("workspace-window.png")));
}

TEST_F(WorkspaceWindow, TheSidebarWidensTheWindowForTheEditorAndGivesTheRoomBack)
{
    WorkspaceWindowController* window = open(write(QStringLiteral("a.md"), "# Alpha\n"));
    QMainWindow* main = window->window();
    main->setGeometry(200, 100, 1000, 600);
    // A window system may apply a new geometry later than the call, so the starting position has
    // to be in effect before the editor's width is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->geometry() == QRect(200, 100, 1000, 600); }));
    const int editorBefore = window->container()->width();

    key(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(window->panes().isSidebarShown());
    // The sidebar's 200 points come partly from the editor, down to its 860, partly from a wider
    // window that grew to the left.
    const int growth = 200 - (editorBefore - PaneLayout::kEditorComfortWidth);
    // If the editor was 1000 wide, it can give up 140 before reaching 860, and the window grows by
    // the other 60: x goes from 200 to 140 and the width from 1000 to 1060. The right edge stays
    // at 1200, as the left edge moves by the same amount.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return main->geometry() == QRect(200 - growth, 100, 1000 + growth, 600);
    })) << main->geometry().x()
        << " " << main->geometry().width();
    EXPECT_TRUE(window->current().editorVC().statusBar()->sidebarButton()->isActive());
    // The setting is written on showing and again on hiding, so the choice can be remembered for
    // later.
    EXPECT_EQ(UserDefaults::standard().boolean(Settings::kSidebarVisible.key), true);

    // This time the status bar button is used, so the two ways of switching the sidebar have to
    // share one state. Hiding must undo exactly the growth from before, or the window would creep
    // with each round.
    window->current().editorVC().statusBar()->sidebarButton()->click();
    EXPECT_FALSE(window->panes().isSidebarShown());
    EXPECT_TRUE(QTest::qWaitFor([&] { return main->geometry() == QRect(200, 100, 1000, 600); }))
        << main->geometry().x() << " " << main->geometry().width();
    EXPECT_EQ(UserDefaults::standard().boolean(Settings::kSidebarVisible.key), false);
}

} // namespace
} // namespace wendroft
