/*
 * The tests load Markdown into a real EditorController, hand it a changed text through
 * applyMarkdown, and compare what comes back with the document that results. Block identity is
 * checked by comparing BlockOrigin pointers, so an equal block built anew does not pass for a kept
 * one. Undo and redo run through the text view, and markdownSnapshot then shows whether the whole
 * source returned. The last two tests map text ranges to Markdown line numbers and back. A
 * controller is built per test or per case, so revisions and undo counts start from nothing.
 */
#include "Editor/EditorController.h"

#include "ControllerTestSupport.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::find;
using test::originsInOrder;

QString longDocument()
{
    QString markdown = u"# Notes\n\n"_s;
    // The numbered paragraphs differ only in their number, so a change to one must be matched to
    // the right block among near-identical neighbours.
    for (int i = 0; i < 30; ++i)
        markdown += QStringLiteral("Paragraph %1 has  two spaces and *stars*.\n\n").arg(i);
    markdown += u"- one\n- two\n\n```js\nlet x = 1;\n```\n"_s;
    return markdown;
}

TEST(EditorControllerApply, OwnMarkdownChangesNothing)
{
    EditorController controller;
    controller.load(longDocument());
    const MarkdownApplyResult result = controller.markdownApplier().applyMarkdown(longDocument());
    // The result carries the document's text even when nothing changed; the flag alone tells the
    // two outcomes apart.
    EXPECT_EQ(result, (MarkdownApplyResult { longDocument(), false }));
    EXPECT_EQ(controller.revision(), 0);
    // This also holds the load to leaving no undo step of its own, which the undo counts in the
    // later tests build on.
    EXPECT_FALSE(controller.undo().canUndo());
}

TEST(EditorControllerApply, OneChangedWordReplacesOneBlockInOneNamedUndoStep)
{
    EditorController controller;
    controller.load(longDocument());
    const std::vector<const BlockOrigin*> before = originsInOrder(controller);
    QString changed = longDocument();
    // QString::replace changes all matches, but only one paragraph has the number 12 right before
    // "has", so exactly one block differs.
    changed.replace(u"Paragraph 12 has"_s, u"Paragraph 12 had"_s);

    const MarkdownApplyResult result = controller.markdownApplier().applyMarkdown(changed);
    EXPECT_EQ(result, (MarkdownApplyResult { changed, true }));
    const std::vector<const BlockOrigin*> after = originsInOrder(controller);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        // The heading is block 0, so paragraph 12 is block 13.
        EXPECT_EQ(after[i] == before[i], i != 13);
    }
    EXPECT_EQ(controller.undo().undoCount(), 1);
    EXPECT_EQ(controller.undo().undoActionName(), L(u"ai.undo.edit"_s));

    controller.textView()->undo();
    EXPECT_EQ(controller.markdownSnapshot()(), longDocument());
    // Undo has to put the same origin objects back, paragraph 12's included, not fresh ones with
    // equal source.
    EXPECT_EQ(originsInOrder(controller), before);
}

TEST(EditorControllerApply, AppendedBlockKeepsEveryOldBlock)
{
    EditorController controller;
    controller.load(u"# Title\n\nBody  text\n"_s);
    const std::vector<const BlockOrigin*> before = originsInOrder(controller);
    // The old last block is now followed by a blank line instead of the end of the text; that new
    // separator must not cost the block its origin.
    const QString appended = u"# Title\n\nBody  text\n\nNew block\n"_s;
    EXPECT_EQ(controller.markdownApplier().applyMarkdown(appended),
        (MarkdownApplyResult { appended, true }));
    const std::vector<const BlockOrigin*> after = originsInOrder(controller);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(std::vector(after.begin(), after.begin() + 2), before);
}

TEST(EditorControllerApply, EmptyTextRemovesEveryBlockInOneStep)
{
    EditorController controller;
    // The extra blank lines at the end belong to no block, so an empty result shows that they went
    // along with the two paragraphs.
    controller.load(u"one\n\ntwo\n\n\n"_s);
    const MarkdownApplyResult result = controller.markdownApplier().applyMarkdown(QString());
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.markdown, QString());
    EXPECT_EQ(controller.documentMarkdown().meta(), (SourceMeta { QString(), -1 }));
    EXPECT_EQ(controller.undo().undoCount(), 1);
    controller.textView()->undo();
    EXPECT_EQ(controller.markdownSnapshot()(), u"one\n\ntwo\n\n\n"_s);
}

// The text after the last block is kept beside the storage; undo and redo bring it back too.
TEST(EditorControllerApply, UndoAndRedoOfATakenOverTrailerGiveTheSnapshotsByteForByte)
{
    struct Case
    {
        const char* name;
        QString loaded;
        QString applied;
    };
    // The cases cover blocks and trailer both going, blocks going while some blank lines stay, and
    // a first block arriving where there was none.
    const Case cases[] = {
        { "BlocksRemoved", u"one\n\ntwo\n\n\n"_s, QString() },
        { "BlocksRemovedBlankLinesLeft", u"# Title\n\n\n"_s, u"\n\n"_s },
        { "BlocksBroughtIntoBlankLines", u"\n\n\n"_s, u"First\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorController controller;
        controller.load(c.loaded);
        ASSERT_TRUE(controller.markdownApplier().applyMarkdown(c.applied).changed);
        controller.textView()->undo();
        EXPECT_EQ(controller.markdownSnapshot()(), c.loaded);
        controller.textView()->redo();
        EXPECT_EQ(controller.markdownSnapshot()(), c.applied);
        // A second undo shows that redo left the step reversible, with the earlier trailer still
        // at hand.
        controller.textView()->undo();
        EXPECT_EQ(controller.markdownSnapshot()(), c.loaded);
    }
}

TEST(EditorControllerApply, CaretFollowsTheReplacement)
{
    struct Case
    {
        const char* name;
        const char* caretBefore; // the caret stands just before this text
        const char* caretAfter;
    };
    // Storage holds one line feed between paragraphs, so "third" starts at 19 before the change
    // and at 26 after it, as the middle block grows from 12 to 19 characters. A caret at 20 must
    // therefore end up at 27.
    const Case cases[] = {
        { "InsideReplacedBlock", "second", "SECOND" },
        { "AfterReplacedBlock", "third", "third" },
        { "BeforeReplacedBlock", "first", "first" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorController controller;
        controller.load(u"first\n\nsecond block\n\nthird\n"_s);
        // The added 1 puts the caret inside the word, so a kept offset can be told from a jump to
        // the block's start.
        controller.textView()->setSelection(
            TextSelection::caret(find(controller, QString::fromUtf8(c.caretBefore)) + 1));
        controller.markdownApplier().applyMarkdown(u"first\n\nSECOND longer block\n\nthird\n"_s);
        // A caret in the replaced block goes to the start of the new text; one in an untouched
        // block keeps its offset of one character.
        const int expected = find(controller, QString::fromUtf8(c.caretAfter))
            + (QByteArray(c.name) == "InsideReplacedBlock" ? 0 : 1);
        EXPECT_EQ(controller.textView()->selectedRange(), (TextRange { expected, 0 }));
    }
}

TEST(EditorControllerApply, ChangesGoThroughTheViewsChangePath)
{
    EditorController controller;
    controller.load(u"first\n\nsecond\n"_s);
    // The spy is attached after the load, so it counts only what applyMarkdown emits.
    QSignalSpy changes(&controller, &EditorController::textChanged);
    controller.markdownApplier().applyMarkdown(u"first\n\nsecond, changed\n"_s);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(controller.revision(), 1);

    controller.textView()->setEditable(false);
    const MarkdownApplyResult refused = controller.markdownApplier().applyMarkdown(u"other\n"_s);
    // A refused change reports the text the document still has, not the text asked for.
    EXPECT_EQ(refused, (MarkdownApplyResult { u"first\n\nsecond, changed\n"_s, false }));
    EXPECT_EQ(controller.undo().undoCount(), 1);
}

TEST(EditorControllerApply, TextTheBlocksCannotCarryIsAppliedWhole)
{
    EditorController controller;
    controller.load(u"a\n"_s);
    // Spaces after the last block are the trailer, which the block-wise replacement keeps.
    const QString wanted = u"a\n\nb\n\n  \n"_s;
    const MarkdownApplyResult result = controller.markdownApplier().applyMarkdown(wanted);
    EXPECT_TRUE(result.changed);
    // The result is held to what the document now gives as its Markdown, not to the wanted string.
    EXPECT_EQ(result.markdown, controller.markdownSnapshot()());
    EXPECT_EQ(controller.storage().string(), u"a\nb\n"_s);
    EXPECT_EQ(controller.undo().undoCount(), 1) << "both replacements are one step";
    controller.textView()->undo();
    EXPECT_EQ(controller.markdownSnapshot()(), u"a\n"_s);
}

TEST(EditorControllerLines, RangesMapToTheMarkdownLinesOfTheirBlocks)
{
    EditorController controller;
    controller.load(u"# Heading\n\nParagraph\n"_s);
    const int paragraph = find(controller, u"Paragraph"_s);
    const int end = controller.storage().length();
    struct Case
    {
        const char* name;
        TextRange range;
        std::pair<int, int> lines;
    };
    const Case cases[] = {
        { "CaretInParagraph", { paragraph + 2, 0 }, { 3, 3 } },
        { "SelectionOverBoth", { 2, paragraph + 2 - 2 }, { 1, 3 } },
        { "CaretAtEnd", { end, 0 }, { 3, 3 } },
        { "CaretInHeading", { 0, 0 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller.markdownApplier().markdownLines(c.range), c.lines);
    }
    struct LineCase
    {
        int line;
        int location;
    };
    for (const LineCase c : { LineCase { 0, 0 }, LineCase { 1, 0 }, LineCase { 2, paragraph },
             LineCase { 3, paragraph }, LineCase { 99, paragraph } }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(controller.markdownApplier().location(c.line), c.location);
    }
}

TEST(EditorControllerLines, DocumentWithoutBlocksMapsNothing)
{
    EditorController controller;
    controller.load(QString());
    EXPECT_EQ(controller.markdownApplier().markdownLines(TextRange { 0, 0 }), std::nullopt);
    EXPECT_EQ(controller.markdownApplier().location(1), std::nullopt);
}

} // namespace
} // namespace wendroft
