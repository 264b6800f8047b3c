/*
 * Checks how an editor pane moves between its rich text and the Markdown source. setSourceMode
 * only asks for a switch, which completes later, so the tests run the event loop until
 * isSourceMode agrees, or drain the mode queue before checking that nothing switched. What has to
 * come through a switch is then checked on both sides: the text, the revision, the undo history,
 * the caret and the scroll position. Each test builds its own pane and loads it first.
 */
#include "Workspace/EditorViewController.h"

#include "Navigation/SourceTextView.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"
#include "Support/Drain.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"

#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The heading and bold marks appear in the source but not in the rich text, so one word has
// different offsets in the two: "bold" starts at 16 here and earlier in the rich text.
const QString kText = QStringLiteral("# Title\n\nSome **bold** word.\n\nLast paragraph.\n");

// Returns false if the mode has not arrived when qWaitFor times out, so callers assert on it and
// don't go on in the wrong mode.
bool switchTo(EditorViewController& pane, bool source)
{
    pane.setSourceMode(source);
    return QTest::qWaitFor([&] { return pane.isSourceMode() == source; });
}

QString richText(EditorViewController& pane)
{
    return pane.editor().storage().string();
}

TEST(EditorViewControllerMode, SecondRequestReplacesTheFirstAndOnlyOneSwitchCompletes)
{
    EditorViewController pane;
    int switches = 0;
    pane.onModeChange = [&] { ++switches; };
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    pane.setSourceMode(!pane.isSourceMode());
    pane.setSourceMode(!pane.isSourceMode()); // still rich: asks for source again
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.isSourceMode(); }));
    // A second switch could still complete after the first one shows, so the queue is emptied
    // before the calls are counted.
    ASSERT_TRUE(test::drain(EditorViewController::modeQueue()));
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(pane.source().textView()->textStorage().string(), kText);
    EXPECT_TRUE(pane.statusBar()->sourceButton()->isActive());

    pane.statusBar()->sourceButton()->click(); // asks for the other mode
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane.isSourceMode(); }));
    EXPECT_FALSE(pane.statusBar()->sourceButton()->isActive());
}

TEST(EditorViewControllerMode, EditWhileTheMarkdownIsRenderedDropsTheSwitch)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    pane.setSourceMode(true);
    TextView& rich = *pane.editor().textView();
    rich.setSelectedRange(TextRange { 0, 0 });
    // Nothing runs the event loop between the request and this insert, so the edit lands while the
    // switch is pending.
    rich.insertText(QStringLiteral("X"));
    ASSERT_TRUE(test::drain(EditorViewController::modeQueue()));
    EXPECT_FALSE(pane.isSourceMode());
    EXPECT_TRUE(richText(pane).startsWith(QStringLiteral("XTitle")));
}

TEST(EditorViewControllerMode, RevisionIsKeptAndOnlyASourceEditRebuildsTheRichDocument)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    TextView& rich = *pane.editor().textView();
    rich.setSelectedRange(TextRange { 0, 0 });
    rich.insertText(QStringLiteral("A"));
    // The baseline holds the load and one rich edit; the checks below compare with it instead of a
    // fixed number.
    const int edited = pane.revision();

    // There and back without edits: same revision, the rich undo history survives.
    ASSERT_TRUE(switchTo(pane, true));
    EXPECT_EQ(pane.revision(), edited);
    ASSERT_TRUE(switchTo(pane, false));
    EXPECT_EQ(pane.revision(), edited);
    EXPECT_TRUE(pane.editor().undo().canUndo());

    // One source edit: one revision more, the rich document rebuilt with it and no undo history.
    ASSERT_TRUE(switchTo(pane, true));
    SourceTextView& source = *pane.source().textView();
    // The source reads "# ATitle" here, so the index is 3 and the insert gives "# ANew Title",
    // which is "ANew Title" in the rich text.
    const int heading = int(source.textStorage().string().indexOf(QStringLiteral("Title")));
    source.setSelectedRange(TextRange { heading, 0 });
    source.insertText(QStringLiteral("New "));
    EXPECT_EQ(pane.revision(), edited + 1);
    ASSERT_TRUE(switchTo(pane, false));
    EXPECT_EQ(pane.revision(), edited + 1);
    EXPECT_TRUE(richText(pane).startsWith(QStringLiteral("ANew Title")));
    EXPECT_FALSE(pane.editor().undo().canUndo());
    // Back in rich mode the source view holds no text, so it can't be read as a copy of the
    // document.
    EXPECT_TRUE(pane.source().textView()->textStorage().string().isEmpty());
}

TEST(EditorViewControllerMode, CaretFindsTheSameWordInTheOtherText)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    const int bold = int(richText(pane).indexOf(QStringLiteral("bold")));
    // Two characters into the word, so a caret that only found the start of "bold" would fail. In
    // the source the expected place is 16 + 2 = 18.
    pane.editor().textView()->setSelectedRange(TextRange { bold + 2, 0 });
    ASSERT_TRUE(switchTo(pane, true));
    const int inSource = int(kText.indexOf(QStringLiteral("bold")));
    EXPECT_EQ(pane.source().textView()->selectedRange().location, inSource + 2);

    ASSERT_TRUE(switchTo(pane, false));
    EXPECT_EQ(pane.editor().textView()->selectedRange().location, bold + 2);

    // With no text there is no word to find, and the caret has to land at 0.
    EditorViewController empty;
    empty.loadEmpty(std::nullopt);
    ASSERT_TRUE(switchTo(empty, true));
    EXPECT_EQ(empty.source().textView()->selectedRange().location, 0);
}

TEST(EditorViewControllerMode, SourceFirstDocumentImportsOnItsFirstSwitchEvenUnedited)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Source);
    const int before = pane.revision();
    // A source load leaves the rich editor unfilled, so this switch must import even though no
    // edit was made. The import is not an edit and leaves the revision alone.
    ASSERT_TRUE(switchTo(pane, false));
    EXPECT_FALSE(pane.richNeedsLoad());
    EXPECT_TRUE(richText(pane).startsWith(QStringLiteral("Title")));
    EXPECT_EQ(pane.revision(), before);
}

TEST(EditorViewControllerMode, RequestsWhileOpeningOrForTheCurrentModeChangeNothing)
{
    EditorViewController pane;
    pane.load(kText, std::nullopt, std::nullopt, StartMode::Rich);
    pane.setOpening(true);
    pane.setSourceMode(true);
    ASSERT_TRUE(test::drain(EditorViewController::modeQueue()));
    EXPECT_FALSE(pane.isSourceMode());
    pane.setOpening(false);
    const int id = pane.modeChangeID();
    pane.setSourceMode(false);
    // A request for the mode already shown still takes a new ID, although the mode stays as it is.
    EXPECT_EQ(pane.modeChangeID(), id + 1);
    EXPECT_FALSE(pane.isSourceMode());
}

// The caret's line keeps its distance from the top, but stays at least 40 points below it.
TEST(EditorViewControllerMode, CaretLineKeepsItsHeightInTheWindow)
{
    // Long enough that paragraph 100 can be scrolled to either height, with plenty of text above
    // and below it.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph number %1.\n\n").arg(i);
    const struct
    {
        const char* name;
        qreal offset;
        qreal expected;
    } cases[] = { { "300 points down", 300, 300 }, { "10 points down", 10, 40 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditorViewController pane;
        pane.resize(800, 600);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.load(text, std::nullopt, std::nullopt, StartMode::Rich);
        TextView& rich = *pane.editor().textView();
        const int caret = int(richText(pane).indexOf(QStringLiteral("number 100")));
        rich.setSelectedRange(TextRange { caret, 0 });
        const qreal top = *lineTop(rich, caret);
        rich.verticalScrollBar()->setValue(int(top - c.offset));
        // A scroll bar clamps values to its range; a clamped one would put the line at another
        // height than the case says.
        ASSERT_EQ(rich.verticalScrollBar()->value(), int(top - c.offset));
        ASSERT_TRUE(switchTo(pane, true));
        SourceTextView& source = *pane.source().textView();
        const int mapped = source.selectedRange().location;
        EXPECT_EQ(source.textStorage().string().mid(mapped, 10), QStringLiteral("number 100"));
        // Line top minus scroll value is the distance from the top of the view, the same measure
        // that offset set in the rich text.
        const qreal shown = *lineTop(source, mapped) - source.verticalScrollBar()->value();
        // Scroll values are whole numbers while line tops are not, so an exact match can't be
        // expected.
        EXPECT_NEAR(shown, c.expected, 2);
    }
}

} // namespace
} // namespace wendroft
