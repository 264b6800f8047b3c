/*
 * Plays typing, key, command and input method events into a MarkdownTextView and checks the text,
 * selection and undo count that result, and in some steps the Markdown. The table tests describe
 * sessions as data: run() loads a session's source, sets its starting selection, then has
 * perform() send a step and compares before going on to the next. Steps share one document, so a
 * step's expected values build on what earlier steps left. The tests on command states and
 * composition talk to the view directly, since their checks don't fit a step.
 */
#include "EditorView/MarkdownTextView.h"

#include "ViewFixture.h"

#include <QInputMethodEvent>
#include <QTextCharFormat>

#include <variant>

namespace wendroft {
namespace {

using test::ViewFixture;

const QString kDivider = QString(QChar(0xFFFC));
// U+2028, the line separator. It stands in the text for a hard break inside a paragraph, where a
// line feed would end the paragraph.
const QString kBreak = QString(QChar(0x2028));

struct Type
{
    // Decoded as UTF-8 and sent as one key click per character, so an input rule can fire in the
    // middle of the string and the rest is typed into its result.
    const char* text;
};
struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// Goes through Ctrl+Z rather than a call to the view's undo, so the shortcut is covered too.
struct Undo
{
};
struct Perform
{
    const char* action;
    // Passed on with the command. For convertToHeading: it is the level, so 2 turns "text" into
    // "## text".
    int tag = 0;
};
using Action = std::variant<Type, Key, Undo, Perform>;

// One step of a session and what the user sees and can undo after it.
struct Step
{
    Action action;
    // Ends in a line feed even when the source has none: "abc" is loaded as "abc\n".
    QString text; // the editor's text, line feeds between paragraphs
    // Location and length, counted in the text and not in the Markdown: { 2, 3 } covers positions
    // 2 to 4, and a length of 0 is a caret.
    TextRange selection;
    // The total since the load, not what this step adds; an Undo step lowers it by one.
    int undoCount = 0;
    const char* markdown = nullptr; // checked when given
};

struct Session
{
    const char* name;
    const char* markdown;
    TextRange start; // the selection before the first step
    std::vector<Step> steps;
};

// Drops one line feed at most, so "ab" and "ab\n" compare equal while a surplus blank line at the
// end still shows up as a difference.
QString withoutFinalLineFeed(QString text)
{
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

class MarkdownTextViewSession : public ViewFixture
{
protected:
    // A new alternative of Action needs its own branch here: one that matches no branch does
    // nothing, and its step would then be checked against an unchanged editor.
    void perform(const Action& action)
    {
        if (const auto* type = std::get_if<Type>(&action))
            QTest::keyClicks(view, QString::fromUtf8(type->text));
        else if (const auto* key = std::get_if<Key>(&action))
            QTest::keyClick(view, key->key, key->modifiers);
        else if (std::holds_alternative<Undo>(action))
            QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
        else if (const auto* command = std::get_if<Perform>(&action))
            view->performCommand(Command { command->action, command->tag, {} });
    }

    void run(const Session& session)
    {
        SCOPED_TRACE(session.name);
        // The load comes before the selection because the range refers to the new text. It also
        // brings the undo count back to 0, which lets the sessions of a table share one view.
        load(QString::fromUtf8(session.markdown));
        view->setSelectedRange(session.start);
        int index = 0;
        for (const Step& step : session.steps) {
            // With the session's name this puts the step's index, from 0, into a failure message.
            SCOPED_TRACE(index++);
            perform(step.action);
            // These checks don't stop the session, so after a first failure the later steps of the
            // same session may fail as a consequence. Read the lowest index first.
            EXPECT_EQ(text(), step.text);
            EXPECT_EQ(selection(), step.selection);
            EXPECT_EQ(undoCount(), step.undoCount);
            // The document keeps its source's final line feed, or its lack of one.
            if (step.markdown) {
                EXPECT_EQ(withoutFinalLineFeed(markdown()),
                    withoutFinalLineFeed(QString::fromUtf8(step.markdown)));
            }
        }
    }
};

// Covers how typed text groups into undo steps and what Return makes of the block it is pressed
// in. A run of characters is one step, but a selection that spans paragraphs or a divider is first
// deleted as a step of its own, which is why those rows expect 2.
TEST_F(MarkdownTextViewSession, TypingReturnAndHardBreaks)
{
    // For "one\n\ntwo" the text is "one\ntwo\n", and { 2, 3 } covers "e", the line feed and "t".
    // Deleting that leaves "onwo", and the X goes in at 2, giving "onXwo" with the caret at 3. A
    // divider takes one position of the text, so in "a\n\n---\n\nb" the caret at 2 is on it.
    const Session sessions[] = {
        { "TypingIsOneStep", "hello", { 5, 0 },
            { { Type { " world" }, "hello world\n", { 11, 0 }, 1, "hello world\n" } } },
        { "ReturnSplitsAParagraph", "helloworld", { 5, 0 },
            { { Key { Qt::Key_Return }, "hello\nworld\n", { 6, 0 }, 1, "hello\n\nworld\n" },
                { Undo {}, "helloworld\n", { 5, 0 }, 0 } } },
        { "ReturnAfterAHeadingStartsAParagraph", "# Title", { 5, 0 },
            { { Key { Qt::Key_Return }, "Title\n\n", { 6, 0 }, 1 },
                { Type { "x" }, "Title\nx\n", { 7, 0 }, 2, "# Title\n\nx\n" } } },
        { "ShiftReturnBreaksTheLineInAParagraph", "ab", { 1, 0 },
            { { Key { Qt::Key_Return, Qt::ShiftModifier }, "a" + kBreak + "b\n", { 2, 0 }, 1 } } },
        { "ShiftReturnInAHeadingActsAsReturn", "# ab", { 2, 0 },
            { { Key { Qt::Key_Return, Qt::ShiftModifier }, "ab\n\n", { 3, 0 }, 1 } } },
        { "TypingOverASelectionInOneWord", "one two", { 4, 2 },
            { { Type { "/" }, "one /o\n", { 5, 0 }, 1 } } },
        { "TypingOverTwoParagraphsJoinsThem", "one\n\ntwo", { 2, 3 },
            { { Type { "X" }, "onXwo\n", { 3, 0 }, 2 } } },
        { "TypingOnADividerReplacesIt", "a\n\n---\n\nb", { 2, 0 },
            { { Type { "x" }, "a\nx\nb\n", { 3, 0 }, 2, "a\n\nx\n\nb\n" } } },
        { "TypingOverASelectionFromADividerDeletesAllOfIt", "a\n\n---\n\nbc\n\nd", { 2, 3 },
            { { Type { "x" }, "a\nxc\nd\n", { 3, 0 }, 2 } } },
    };
    for (const Session& session : sessions)
        run(session);
}

// At a block's edge a deletion changes the structure: paragraphs join, a heading first becomes a
// paragraph with its text intact, and a divider gives way to an empty paragraph.
TEST_F(MarkdownTextViewSession, BackspaceAndDeleteAtBlockEdges)
{
    // In the word deletion rows the text is "one\ntwo three\n" and the caret at 8 is before
    // "three". The first Ctrl+Backspace removes "two " and stops at 4, the paragraph's start; it
    // takes a second one to remove the line feed at 3 and join the two.
    const Session sessions[] = {
        { "BackspaceInsideAParagraph", "abc", { 2, 0 },
            { { Key { Qt::Key_Backspace }, "ac\n", { 1, 0 }, 1 } } },
        { "BackspaceAtAParagraphStartJoins", "one\n\ntwo", { 4, 0 },
            { { Key { Qt::Key_Backspace }, "onetwo\n", { 3, 0 }, 1, "onetwo\n" },
                { Undo {}, "one\ntwo\n", { 4, 0 }, 0 } } },
        { "DeleteAtAParagraphEndJoins", "one\n\ntwo", { 3, 0 },
            { { Key { Qt::Key_Delete }, "onetwo\n", { 3, 0 }, 1, "onetwo\n" } } },
        { "BackspaceAtAHeadingStartMakesAParagraph", "# Title", { 0, 0 },
            { { Key { Qt::Key_Backspace }, "Title\n", { 0, 0 }, 1, "Title\n" } } },
        { "BackspaceOnADividerRemovesIt", "a\n\n---\n\nb", { 2, 0 },
            { { Key { Qt::Key_Backspace }, "a\n\nb\n", { 2, 0 }, 1 } } },
        { "WordDeletionStopsAtTheParagraphStart", "one\n\ntwo three", { 8, 0 },
            { { Key { Qt::Key_Backspace, Qt::ControlModifier }, "one\nthree\n", { 4, 0 }, 1 },
                { Key { Qt::Key_Backspace, Qt::ControlModifier }, "onethree\n", { 3, 0 }, 2 } } },
    };
    for (const Session& session : sessions)
        run(session);
}

// A rule's change is an undo step apart from the typing that set it off. One undo therefore brings
// back the characters as typed, and the next one removes them.
TEST_F(MarkdownTextViewSession, InputRulesAndTheirUndo)
{
    // "# " counts 2, the typing and the conversion. "- a" counts 3, because the "a" typed after
    // the conversion starts another step. The fence is converted by Return and not by its last
    // character, so "```js" is still plain text with a count of 1.
    const Session sessions[] = {
        { "NumberSignAndSpaceMakeAHeading", "", { 0, 0 },
            { { Type { "# " }, "\n", { 0, 0 }, 2, "#\n" }, { Undo {}, "# \n", { 2, 0 }, 1 },
                { Undo {}, "\n", { 0, 0 }, 0 } } },
        { "DashAndSpaceMakeAList", "", { 0, 0 },
            { { Type { "- a" }, "a\n", { 1, 0 }, 3, "- a\n" } } },
        { "AsterisksMakeBold", "", { 0, 0 },
            { { Type { "**b**" }, "b\n", { 1, 0 }, 2, "**b**\n" },
                { Undo {}, "**b**\n", { 5, 0 }, 1 } } },
        { "BackticksMakeCode", "", { 0, 0 }, { { Type { "`c`" }, "c\n", { 1, 0 }, 2, "`c`\n" } } },
        { "FenceAndReturnMakeACodeBlock", "", { 0, 0 },
            { { Type { "```js" }, "```js\n", { 5, 0 }, 1 },
                { Key { Qt::Key_Return }, "\n\n", { 0, 0 }, 2 } } },
    };
    for (const Session& session : sessions)
        run(session);
}

// Tab depends on the block: it does nothing in a plain paragraph, inserts spaces in code, nests a
// list item and moves between table cells. Nesting leaves the text as it was, so there the
// Markdown is what proves the change.
TEST_F(MarkdownTextViewSession, TabAndShiftTab)
{
    // Every cell ends in a line feed, so the 2 by 2 table has its cells at 0, 2, 4 and 6, and an
    // empty paragraph follows at 8. Tab selects the next cell's content, as in { 2, 1 }, without
    // an undo step. From the last cell it adds a row whose empty cells are at 8 and 9, which
    // pushes the empty paragraph to 10.
    const Session sessions[] = {
        { "TabInAPlainParagraphDoesNothing", "text", { 2, 0 },
            { { Key { Qt::Key_Tab }, "text\n", { 2, 0 }, 0 } } },
        { "TabInACodeBlockInsertsFourSpaces", "```\ncode\n```", { 0, 0 },
            { { Key { Qt::Key_Tab }, "    code\n\n", { 4, 0 }, 1 } } },
        { "TabIndentsTheSecondListItem", "- a\n- b", { 3, 0 },
            { { Key { Qt::Key_Tab }, "a\nb\n", { 3, 0 }, 1, "- a\n  - b\n" },
                { Key { Qt::Key_Backtab, Qt::ShiftModifier }, "a\nb\n", { 3, 0 }, 2,
                    "- a\n- b\n" } } },
        { "TabAtTheLastCellAddsARowTypedFromItsFirstCell", "| a | b |\n|---|---|\n| 1 | 2 |",
            { 6, 0 },
            { { Key { Qt::Key_Tab }, "a\nb\n1\n2\n\n\n\n", { 8, 0 }, 1 },
                { Type { "x" }, "a\nb\n1\n2\nx\n\n\n", { 9, 0 }, 2 } } },
        { "TabThroughARowsLastCellGoesOnInTheNextRowsFirst", "| a | b |\n|---|---|\n| 1 | 2 |",
            { 0, 0 },
            { { Key { Qt::Key_Tab }, "a\nb\n1\n2\n\n", { 2, 1 }, 0 },
                { Key { Qt::Key_Tab }, "a\nb\n1\n2\n\n", { 4, 1 }, 0 },
                { Key { Qt::Key_Tab }, "a\nb\n1\n2\n\n", { 6, 1 }, 0 },
                { Key { Qt::Key_Tab }, "a\nb\n1\n2\n\n\n\n", { 8, 0 }, 1 } } },
        { "ShiftTabAtTheFirstCellDoesNothing", "| a | b |\n|---|---|\n| 1 | 2 |", { 0, 0 },
            { { Key { Qt::Key_Backtab, Qt::ShiftModifier }, "a\nb\n1\n2\n\n", { 0, 0 }, 0 } } },
    };
    for (const Session& session : sessions)
        run(session);
}

// Commands that only restyle leave text and selection alone, so their rows rely on the Markdown.
// Bold over a partly bold selection first makes the whole of it bold; the next toggle takes it
// off.
TEST_F(MarkdownTextViewSession, FormattingAndTableCommands)
{
    // Bold at a caret changes no text and so adds no undo step until a character is typed. A new
    // table row gets the caret in the column it came from: from "a" at 0 it goes to 4, the row's
    // first cell, and from "2" at 6 to 9, the second cell.
    const Session sessions[] = {
        { "BoldOverAHalfBoldSelectionThenOff", "**ab**cd", { 0, 4 },
            { { Perform { "toggleBold:" }, "abcd\n", { 0, 4 }, 1, "**abcd**\n" },
                { Perform { "toggleBold:" }, "abcd\n", { 0, 4 }, 2, "abcd\n" },
                { Undo {}, "abcd\n", { 0, 4 }, 1, "**abcd**\n" } } },
        { "BoldAtACaretStylesWhatIsTypedNext", "ab", { 1, 0 },
            { { Perform { "toggleBold:" }, "ab\n", { 1, 0 }, 0 },
                { Type { "X" }, "aXb\n", { 2, 0 }, 1, "a**X**b\n" } } },
        { "SuperscriptReplacesSubscript", "<sub>ab</sub>", { 0, 2 },
            { { Perform { "toggleSuperscript:" }, "ab\n", { 0, 2 }, 1, "<sup>ab</sup>\n" } } },
        { "HeadingConversion", "text", { 1, 0 },
            { { Perform { "convertToHeading:", 2 }, "text\n", { 1, 0 }, 1, "## text\n" } } },
        { "RowAboveTheHeaderGoesBelowIt", "| a | b |\n|---|---|\n| 1 | 2 |", { 0, 0 },
            { { Perform { "tableInsertRowAbove:" }, "a\nb\n\n\n1\n2\n\n", { 4, 0 }, 1 } } },
        { "RowBelowTheLastRowAppends", "| a | b |\n|---|---|\n| 1 | 2 |", { 6, 0 },
            { { Perform { "tableInsertRowBelow:" }, "a\nb\n1\n2\n\n\n\n", { 9, 0 }, 1 } } },
        { "DeleteColumn", "| a | b |\n|---|---|\n| 1 | 2 |", { 0, 0 },
            { { Perform { "tableDeleteColumn:" }, "b\n2\n\n", { 0, 0 }, 1 } } },
    };
    for (const Session& session : sessions)
        run(session);
}

TEST_F(MarkdownTextViewSession, CommandStatesFollowTheCaretsBlock)
{
    load(QStringLiteral("plain\n\n- item\n\n## Head\n\n```\ncode\n```\n\n| a |\n|---|\n| 1 |"));
    struct Case
    {
        const char* name;
        // Looked up in the editor's text, first match wins, so it must not occur in an earlier
        // block.
        const char* at;
        bool boldEnabled;
        // True just for the top-level paragraph: text in a list item or a table cell doesn't count
        // as one here.
        bool paragraphChecked;
        bool headingTwoChecked;
        bool tableEnabled;
    };
    const Case cases[] = {
        { "TopLevelParagraph", "plain", true, true, false, false },
        { "ListItem", "item", true, false, false, false },
        { "HeadingTwo", "Head", true, false, true, false },
        { "CodeLine", "code", false, false, false, false },
        { "Cell", "1", true, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caretAt(QString::fromUtf8(c.at));
        const auto state = [&](const char* action, int tag = 0) {
            return view->validateCommand(Command { action, tag, {} }).value();
        };
        EXPECT_EQ(state("toggleBold:").enabled, c.boldEnabled);
        EXPECT_EQ(state("convertToParagraph:").checked, c.paragraphChecked);
        EXPECT_EQ(state("convertToHeading:", 2).checked, c.headingTwoChecked);
        // The tag takes part in the state: level 3 stays unchecked even with the caret in a level
        // 2 heading.
        EXPECT_FALSE(state("convertToHeading:", 3).checked);
        EXPECT_EQ(state("tableDeleteRow:").enabled, c.tableEnabled);
    }
    // performCommand is called here although the command's state is disabled in code. It must
    // leave no pending style behind, or the next typed characters would pick it up.
    caretAt(QStringLiteral("code"));
    view->performCommand(Command { "toggleBold:", 0, {} });
    EXPECT_FALSE(view->typingStyle().pendingOverride().has_value());
}

// Sends one input method event as a composing user would cause it: the preedit underlined over its
// full length with the cursor at its end. An empty preedit with a commit string ends the
// composition.
void sendComposition(QWidget* view, const QString& preedit, const QString& commit = {})
{
    QList<QInputMethodEvent::Attribute> attributes;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    attributes.append({ QInputMethodEvent::TextFormat, 0, int(preedit.size()), underline });
    // The start is the cursor's place in the preedit; a length other than 0 makes it visible.
    attributes.append({ QInputMethodEvent::Cursor, int(preedit.size()), 1, QVariant() });
    QInputMethodEvent event(preedit, attributes);
    if (!commit.isEmpty())
        event.setCommitString(commit);
    // Delivered before the call returns, so a test can check the view right after it.
    QApplication::sendEvent(view, &event);
}

TEST_F(MarkdownTextViewSession, CompositionStaysOutOfTheTextUntilItCommits)
{
    load(QStringLiteral("ab"));
    view->setSelection(TextSelection::caret(1));
    sendComposition(view, QStringLiteral("n"));
    // Replaces the earlier preedit "n" as a whole; the composition is now "ni", not "nni".
    sendComposition(view, QStringLiteral("ni"));
    EXPECT_TRUE(view->composition().isActive());
    EXPECT_EQ(text(), QStringLiteral("ab\n"));
    EXPECT_EQ(undoCount(), 0);
    sendComposition(view, QString(), QStringLiteral("你"));
    EXPECT_FALSE(view->composition().isActive());
    EXPECT_EQ(text(), QStringLiteral("a你b\n"));
    // The committed character is one UTF-16 unit, so the caret goes from 1 to 2.
    EXPECT_EQ(selection(), (TextRange { 2, 0 }));
    EXPECT_EQ(undoCount(), 1);
    QTest::keyClicks(view, QStringLiteral("x"));
    // Typing after a commit doesn't merge into the commit's undo step.
    EXPECT_EQ(undoCount(), 2);
}

TEST_F(MarkdownTextViewSession, CompositionOverTwoParagraphsJoinsThemFirst)
{
    load(QStringLiteral("one\n\ntwo"));
    view->setSelectedRange({ 2, 3 });
    // The selection is deleted as soon as composing starts, as a step of its own. The "k" is still
    // preedit, so the text reads "onwo".
    sendComposition(view, QStringLiteral("k"));
    EXPECT_EQ(text(), QStringLiteral("onwo\n"));
    EXPECT_EQ(undoCount(), 1);
    sendComposition(view, QString(), QStringLiteral("K"));
    EXPECT_EQ(text(), QStringLiteral("onKwo\n"));
    EXPECT_EQ(undoCount(), 2);
}

TEST_F(MarkdownTextViewSession, CommitWithAReplacementRangeReplacesTextBeforeTheCaret)
{
    load(QStringLiteral("abc"));
    view->setSelection(TextSelection::caret(3));
    QInputMethodEvent event;
    // The range is relative to the caret: from 3, a start of -2 and a length of 2 cover "bc" at 1
    // and 2. Removing them and inserting "Z" make one undo step.
    event.setCommitString(QStringLiteral("Z"), -2, 2);
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(text(), QStringLiteral("aZ\n"));
    EXPECT_EQ(undoCount(), 1);
}

} // namespace
} // namespace wendroft
