/*
 * Runs the editing operations and typing rules on Markdown documents and compares the text saved
 * back, so import, edit and export are exercised together. In the sources ¦ is the caret and « »
 * enclose the selection. Small adapters turn functions of different signatures into one Op taking
 * a document and a range, which runMarkdown applies. Results without an edit read as a word, such
 * as noop or system; moveCaret is followed by the document with the caret in its new place.
 */
#include "Editor/Operations/EditorOps.h"

#include "Editor/Operations/InputRules.h"
#include "Platform/Text/TextAttachment.h"

#include "Markdown/MarkdownImporter.h"
#include "MarkdownOpsSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Op = std::function<OpResult(const EditorOps::Doc&, TextRange)>;

// Operations as the editor runs them on a Markdown document, saved back to Markdown: untouched
// blocks stay as written, edited ones take the exporter's form.
TEST(EditorOpsMarkdown, OperationsOnMarkdownDocuments)
{
    // Adapts an operation that takes a single location, so that it fits beside those that take a
    // range. Only the start of the selection is passed on.
    const auto caret = [](OpResult (*op)(const EditorOps::Doc&, int)) {
        return [op](const EditorOps::Doc& doc, TextRange s) { return op(doc, s.location); };
    };
    const std::tuple<const char*, QString, Op, QString> cases[] = {
        { "ReturnInListItem", "- one\u00A6\n- two\n", caret(EditorOps::newline),
            "- one\n- \u00A6\n- two\n" },
        { "BackspaceDemotesHeading", "# \u00A6Title\n\ntext\n", caret(EditorOps::backspaceAtStart),
            "\u00A6Title\n\ntext\n" },
        { "ConvertToQuote", "\u00A6para\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                return EditorOps::convert(doc, s, BlockTarget::of(BlockTarget::Kind::Quote));
            },
            "> \u00A6para\n" },
        { "IndentItem", "- a\n- \u00A6b\n",
            [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::indent(doc, s); },
            "- a\n  - \u00A6b\n" },
        { "ToggleTask", "- [ ] \u00A6task\n", caret(EditorOps::toggleTask), "- [x] \u00A6task\n" },
        { "AddColumnRight", "| A | B |\n|---|--:|\n| 1\u00A6 | 2 |\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The new column goes between A and B, and the caret moves into it on the same
                // row. B keeps its right alignment, so alignments have to shift with their
                // columns.
                return EditorOps::tableAddColumn(doc, s.location, EditorOps::Side::Right);
            },
            "| A   |     | B   |\n| --- | --- | --: |\n| 1   | \u00A6   | 2   |\n" },
        { "DeleteBodyRow", "Before\n\n| A |\n|---|\n| 1 |\n| 2\u00A6 |\n",
            caret(EditorOps::tableDeleteRow),
            "Before\n\n| A   |\n| --- |\n| \u00A6"
            "1  |\n" },
        { "MoveBlockDown", "\u00A6First\n\nSecond\n\nThird\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                return EditorOps::moveBlock(doc, s, true);
            },
            "Second\n\n\u00A6"
            "First\n\nThird\n" },
        { "InsertCodeAfterParagraph", "text\u00A6\n\nafter\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                return EditorOps::insertCode(
                    doc, s.location, QStringLiteral("js"), { QStringLiteral("let a") }, 0);
            },
            "text\n\n```js\n\u00A6let a\n```\n\nafter\n" },
        { "DeleteAcrossBlocks", "# He\u00ABad\n\npa\u00BBra\n\nend\n",
            [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::deleteRange(doc, s); },
            "# He\u00A6ra\n\nend\n" },
        { "PasteListIntoEmptyItem", "- a\n- \u00A6\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The pasted list takes the place of the empty item: x and y become items of the
                // surrounding list instead of a list nested in it, and the caret ends after the
                // last one.
                return EditorOps::insertPieces(doc, s.location,
                    EditorOps::pieces(
                        MarkdownImporter().importFragment(QStringLiteral("- x\n- y"))));
            },
            "- a\n- x\n- y\u00A6\n" },
        { "IndentCodeSelection", "```\n\u00ABa\nb\u00BB\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The selection grows with the added spaces: it still starts at the beginning of
                // the first line, before the new indentation, and ends after b.
                return EditorOps::indentCode(doc, s, EditorOps::Indentation::Indent);
            },
            "```\n\u00AB    a\n    b\u00BB\n```\n" },
    };
    for (const auto& [name, markdown, op, expected] : cases) {
        SCOPED_TRACE(name);
        // Comparing as std::string lets a failure print both documents as text.
        EXPECT_EQ(opstest::runMarkdown(markdown, op).toStdString(), expected.toStdString());
    }
}

using Case = std::tuple<const char*, QString, Op, QString>;

void expectCases(std::initializer_list<Case> cases)
{
    for (const auto& [name, markdown, op, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(opstest::runMarkdown(markdown, op).toStdString(), expected.toStdString());
    }
}

// The function pointer is captured by value, so the Op stays usable after this call. It fits
// operations that need one location and drops the selection's length.
Op atCaret(OpResult (*op)(const EditorOps::Doc&, int))
{
    return [op](const EditorOps::Doc& doc, TextRange s) { return op(doc, s.location); };
}

Op onSelection(OpResult (*op)(const EditorOps::Doc&, TextRange))
{
    return [op](const EditorOps::Doc& doc, TextRange s) { return op(doc, s); };
}

// The first location of ch in the text: a divider's attachment has no Markdown to put a caret in.
Op atCharacter(QChar ch, OpResult (*op)(const EditorOps::Doc&, int))
{
    // The marked caret is ignored. The case's text has to contain ch, because indexOf gives -1 for
    // a missing character and that would be passed on as the location.
    return [ch, op](const EditorOps::Doc& doc, TextRange) {
        return op(doc, int(doc.string().indexOf(ch)));
    };
}

// A typing rule's answer; when no rule applies the case reads "noop".
Op rule(std::optional<OpResult> (*op)(const EditorOps::Doc&, int))
{
    // An empty optional and a rule that itself answers noop look the same in the result, so a noop
    // row shows that nothing changes, not which of the two happened.
    return [op](const EditorOps::Doc& doc, TextRange s) {
        return op(doc, s.location).value_or(OpResult::noop());
    };
}

// The inline rules right after character was typed before the caret.
Op typed(const char* character)
{
    // The character must already stand in the document before the caret; the rule is told what was
    // typed and does not insert it. Only the pointer is captured, so pass string literals.
    return [character](const EditorOps::Doc& doc, TextRange s) {
        return InputRules::inlineRule(doc, s.location, QString::fromUtf8(character))
            .value_or(OpResult::noop());
    };
}

Op convertTo(BlockTarget target)
{
    return [target](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::convert(doc, s, target);
    };
}

Op convertTo(BlockTarget::Kind kind)
{
    return convertTo(BlockTarget::of(kind));
}

// Select All: everything but the final line feed.
Op selectAll(const Op& op)
{
    // The range replaces the marked selection, so these cases carry no marks in their source. The
    // document must hold at least its final line feed, or the length would be negative.
    return [op](const EditorOps::Doc& doc, TextRange) {
        return op(doc, TextRange { 0, doc.length() - 1 });
    };
}

Op paste(const char* fragment)
{
    // The fragment goes through the Markdown importer first, so the insertion gets formatted
    // pieces. Only the pointer is kept, which is fine for the literals used here.
    return [fragment](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::insertPieces(doc, s.location,
            EditorOps::pieces(MarkdownImporter().importFragment(QString::fromUtf8(fragment))));
    };
}

// Unlike paste, the lines skip the Markdown importer and go in as plain text.
Op pasteLines(QStringList lines)
{
    return [lines](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::insertLines(doc, s.location, lines);
    };
}

Op unitOp(OpResult (*op)(const EditorOps::Doc&, const EditorOps::BlockUnit&))
{
    return [op](const EditorOps::Doc& doc, TextRange s) {
        // The unit is dereferenced without a test, so a case using this adapter must place its
        // selection where blockUnit finds a block.
        return op(doc, *EditorOps::blockUnit(doc, s));
    };
}

// True moves the block down, false moves it up.
Op moveBlock(bool down)
{
    return [down](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::moveBlock(doc, s, down);
    };
}

// Return takes its new line's form from the caret's block: a ticked task continues unticked, and a
// paragraph with a nested list below it opens a new first item in that list. An empty item moves
// out by one level per key press, leaving the list only from the top level.
TEST(EditorOpsMarkdown, ReturnAtBlockEdges)
{
    const Op enter = atCaret(EditorOps::newline);
    // Two results look like their input, the start of a later item paragraph and the start of a
    // heading. They are not noop: the edit puts an empty paragraph above, and Markdown has no way
    // of writing one. In code, only the indentation before the caret is copied. With four spaces
    // and the caret after two, the new line gets two copied and two remaining, so ab keeps its
    // depth; copying the full four would make six.
    expectCases({
        { "FirstParagraphWithNestedList", "- a¦\n  - b\n", enter, "- a\n  - ¦\n  - b\n" },
        { "CheckedTaskContinuesUnchecked", "- [x] done¦\n", enter, "- [x] done\n- [ ] ¦\n" },
        { "EmptyHeadingStays", "# ¦\n", enter, "# \n\n¦\n" },
        { "StartOfLaterItemParagraph", "- a\n\n  ¦b\n", enter, "- a\n\n  ¦b\n" },
        { "EmptyItemLeavesList", "- a\n- ¦\n", enter, "- a\n\n¦\n" },
        { "EmptyNestedItemMovesOut", "- a\n  - b\n  - ¦\n", enter, "- a\n  - b\n- ¦\n" },
        { "StartOfHeadingPushesItDown", "text\n\n# ¦Title\n", enter, "text\n\n# ¦Title\n" },
        { "StartOfItemMakesItemAbove", "- [x] ¦a\n", enter, "- [ ] \n- [x] ¦a\n" },
        { "MiddleOfHeading", "# Ti¦tle\n", enter, "# Ti\n\n¦tle\n" },
        { "CodeKeepsIndentation", "```\n    ab¦\n```\n", enter, "```\n    ab\n    ¦\n```\n" },
        { "CodeCaretInsideIndentation", "```\n  ¦  ab\n```\n", enter, "```\n  \n  ¦  ab\n```\n" },
        { "EmptyLastCodeLineLeavesBlock", "```\nab\n¦\n```\n\nnext\n", enter,
            "```\nab\n```\n\n¦\n\nnext\n" },
        { "EmptyOnlyCodeLineStays", "```\n¦\n```\n", enter, "```\n\n¦\n```\n" },
        { "RawLineNeverLeaves", "$$\nx\n¦\n$$\n", enter, "$$\nx\n\n¦\n$$\n" },
        { "DividerGetsParagraphAfter", "a\n\n---\n\nb\n",
            atCharacter(kAttachmentCharacter, EditorOps::newline), "a\n\n---\n\n¦\n\nb\n" },
    });
}

// At a block's edge these keys either join two paragraphs, peel off one container, remove a
// neighbouring divider or do nothing. Between lines of one code block the answer is system, while
// the block's outer edges give noop, so text outside is not pulled into the code.
TEST(EditorOpsMarkdown, BackspaceAndDeleteAtBlockEdges)
{
    const Op backspace = atCaret(EditorOps::backspaceAtStart);
    const Op del = atCaret(EditorOps::deleteForwardAtEnd);
    // After a table Backspace only moves the caret into the last cell, and the paragraph stays.
    // Delete before a code block depends on the caret's own line: with text in it nothing happens,
    // but an empty one is removed and the caret lands on the first code line. When a heading takes
    // in the next item's text, the heading's form wins. Deleting a divider leaves an empty
    // paragraph in its place for the caret.
    expectCases({
        { "JoinsPreviousParagraph", "one\n\n¦two\n", backspace, "one¦two\n" },
        { "SecondCodeLineIsSystem", "```\na\n¦b\n```\n", backspace, "system" },
        { "FirstCodeLineIsNoop", "```\n¦a\nb\n```\n", backspace, "noop" },
        { "FirstTextParagraphIsNoop", "¦one\n", backspace, "noop" },
        { "FirstLevelItemLeavesList", "- ¦a\n- b\n", backspace, "¦a\n\n- b\n" },
        { "NestedItemMovesOut", "- a\n  - ¦b\n", backspace, "- a\n- ¦b\n" },
        { "CalloutParagraphLeavesCallout", "> [!NOTE]\n> ¦a\n", backspace, "¦a\n" },
        { "QuoteParagraphLeavesQuote", "> ¦quoted\n", backspace, "¦quoted\n" },
        { "AfterTableMovesIntoLastCell", "| A |\n|---|\n| 1 |\n\n¦after\n", backspace,
            "moveCaret\n| A   |\n| --- |\n| 1¦  |\n\nafter\n" },
        { "AfterDividerRemovesIt", "---\n\n¦text\n", backspace, "¦text\n" },
        { "InTableCellIsNoop", "| A |\n|---|\n| ¦1 |\n", backspace, "noop" },
        { "HeadingJoinsItemText", "# Head¦\n\n- item\n", del, "# Head¦item\n" },
        { "LastParagraphIsNoop", "text¦\n", del, "noop" },
        { "BeforeCodeBlockIsNoop", "text¦\n\n```\nx\n```\n", del, "noop" },
        { "LastCodeLineIsNoop", "```\nx¦\n```\n\ntext\n", del, "noop" },
        { "EmptyItemBeforeCodeGoes", "- ¦\n\n```\nx\n```\n", del, "```\n¦x\n```\n" },
        { "RemovesFollowingDivider", "text¦\n\n---\n\nafter\n", del, "text¦\n\nafter\n" },
        { "InsideCodeJoinsLines", "```\na¦\nb\n```\n", del, "system" },
        { "DividerBecomesEmptyParagraph", "a\n\n---\n\nb\n",
            atCharacter(kAttachmentCharacter, EditorOps::deleteDivider), "a\n\n¦\n\nb\n" },
    });
}

// The backslashes keep the importer from reading the markers as formatting, so they reach the
// rules as plain characters, as if just typed. The C++ literal doubles each one.
TEST(EditorOpsMarkdown, TypingRules)
{
    // The caret stands right after the typed space, and the prefix before it must start the
    // paragraph. Beside an existing list the typed marker gives way: 1. after an item numbered 5
    // becomes 6, and a dash after a starred item becomes a star. With no neighbour, both number
    // and delimiter are kept, as in 3).
    const Op space = rule(InputRules::blockOnSpace);
    // Return looks at the whole line, so a fence with a space before its language, or dashes mixed
    // with stars, stays text.
    const Op enter = rule(InputRules::blockOnReturn);
    // After two opening stars, the first closing star must do nothing; making italic text at once
    // would use up one star of each pair before the second could be typed. The code case gains a
    // space on either side because Markdown strips one from each end of a code span, and the typed
    // spaces have to survive. In the escaped dollar case the document holds a backslash, then $x$,
    // and that backslash stops the first dollar from opening a formula.
    expectCases({
        { "HashMakesHeading", "\\# ¦Title\n", space, "# ¦Title\n" },
        { "SixHashesMakeLevelSix", "\\###### ¦Title\n", space, "###### ¦Title\n" },
        { "SevenHashesMakeNothing", "\\####### ¦Title\n", space, "noop" },
        { "DashInHeadingMakesNothing", "# \\- ¦x\n", space, "noop" },
        { "DashInMiddleMakesNothing", "a \\- ¦x\n", space, "noop" },
        { "DashAdoptsNeighbourMarker", "* a\n\n\\- ¦x\n", space, "* a\n* ¦x\n" },
        { "OrderedAdoptsNeighbourStart", "5. a\n\n1\\. ¦x\n", space, "5. a\n6. ¦x\n" },
        { "OrderedWithoutNeighbour", "3\\) ¦x\n", space, "3) ¦x\n" },
        { "TenDigitsMakeNoList", "1234567890\\. ¦x\n", space, "noop" },
        { "CheckedTaskInParagraph", "\\[x\\] ¦x\n", space, "- [x] ¦x\n" },
        { "TaskPrefixTurnsWholeBulletItem", "- \\[x\\] ¦a\n\n  more\n", space,
            "- [x] ¦a\n\n  more\n" },
        { "TaskPrefixAfterBulletPrefix", "- \\[ \\] ¦x\n", space, "- [ ] ¦x\n" },
        { "QuoteInsideItem", "- \\> ¦a\n", space, "- > ¦a\n" },
        { "FenceWithLanguage", "\\`\\`\\`yaml¦\n", enter, "```yaml\n¦\n```\n" },
        { "FenceWithSpaceMakesNothing", "\\`\\`\\` yaml¦\n", enter, "noop" },
        { "DollarsMakeMathBlock", "\\$\\$¦\n", enter, "$$\n¦\n$$\n" },
        { "DashesMakeDivider", "\\-\\-\\-¦\n", enter, "---\n\n¦\n" },
        { "MixedDashesMakeNothing", "\\-\\*\\-¦\n", enter, "noop" },
        { "StarsMakeBold", "a \\*\\*b\\*\\*¦\n", typed("*"), "a **b**¦\n" },
        { "StarMakesItalic", "\\*it\\*¦\n", typed("*"), "*it*¦\n" },
        { "SpaceInsideStarsMakesNothing", "\\*\\* a\\*\\*¦\n", typed("*"), "noop" },
        { "FirstClosingStarMakesNothing", "a \\*\\*b\\*¦\n", typed("*"), "noop" },
        { "UnderscoreInsideWordMakesNothing", "snake\\_case\\_¦\n", typed("_"), "noop" },
        { "TildePairStrikes", "\\~\\~gone\\~\\~¦\n", typed("~"), "~~gone~~¦\n" },
        { "CodeKeepsInnerSpaces", "\\` a \\`¦\n", typed("`"), "`  a  `¦\n" },
        { "MarkerInsideCodeOpensNothing", "`a **b`\\*\\*¦\n", typed("*"), "noop" },
        { "LinkTyped", "see \\[site\\](http://x.org)¦\n", typed(")"),
            "see [site](http://x.org)¦\n" },
        { "ImageSyntaxStays", "\\!\\[alt\\](a.png)¦\n", typed(")"), "noop" },
        { "EmojiAfterLetterStays", "hi\\:smile\\:¦\n", typed(":"), "noop" },
        { "InlineMath", "area \\$x^2\\$¦\n", typed("$"), "area $x^2$¦\n" },
        { "EscapedDollarOpensNothing", "\\\\\\$x\\$¦\n", typed("$"), "noop" },
        { "DisplayDollarsOpenNothing", "\\$\\$x\\$¦\n", typed("$"), "noop" },
        { "DigitAfterClosingDollar", "\\$x\\$¦5\n", typed("$"), "noop" },
        { "LinkWithSpaceStays", "\\[a\\](b c)¦\n", typed(")"), "noop" },
        { "MoneyStays", "costs \\$5\\$¦\n", typed("$"), "noop" },
    });
}

// A target that the whole selection already has is toggled off; a mixed selection gets it
// throughout. Converting a ticked task together with a bullet therefore gives two unticked tasks
// instead of keeping the tick.
TEST(EditorOpsMarkdown, BlockConversion)
{
    using enum BlockTarget::Kind;
    // Task paragraphs refuse headings, quotes and code, and only the paragraph target takes them
    // out of their item. Callouts over two separate quotes are made inside each quote, because one
    // callout cannot span both. An existing callout of another kind is changed in place instead of
    // being wrapped again. Front matter in the selection is passed over while the text after it is
    // converted, and the selection still covers both.
    expectCases({
        { "HeadingsOfSameLevel", "## «A\n\nB»\n", convertTo(BlockTarget::heading(2)),
            "## «A\n\n## B»\n" },
        { "SameLevelTogglesOff", "## «A\n\n## B»\n", convertTo(BlockTarget::heading(2)),
            "«A\n\nB»\n" },
        { "OneCodeLineFlattensBlock", "```\na\n«b»\nc\n```\n", convertTo(BlockTarget::heading(1)),
            "a\n\n# «b»\n\nc\n" },
        { "TaskParagraphNotQuoted", "- [ ] ¦todo\n", convertTo(Quote), "noop" },
        { "TaskParagraphNoHeading", "- [ ] ¦todo\n", convertTo(BlockTarget::heading(2)), "noop" },
        { "TaskParagraphNoCode", "- [x] ¦todo\n", convertTo(Code), "noop" },
        { "TaskParagraphLeavesItem", "- [ ] ¦todo\n", convertTo(Paragraph), "¦todo\n" },
        { "ParagraphsBecomeBullets", "«a\n\nb\n\nc»\n", convertTo(Bullet), "- «a\n- b\n- c»\n" },
        { "BulletsToggleOff", "- «a\n- b\n- c»\n", convertTo(Bullet), "«a\n\nb\n\nc»\n" },
        { "OrderedAdoptsListBefore", "3. x\n\n¦y\n", convertTo(Ordered), "3. x\n4. ¦y\n" },
        { "BulletsBecomeTasks", "- «a\n- b»\n", convertTo(Task), "- [ ] «a\n- [ ] b»\n" },
        { "BulletsBecomeOrdered", "- «a\n- b»\n", convertTo(Ordered), "1. «a\n2. b»\n" },
        { "TickedAndBulletBecomeUnticked", "- [x] «a\n- b»\n", convertTo(Task),
            "- [ ] «a\n- [ ] b»\n" },
        { "CalloutsInSeparateQuotes", "> «a\n\n> b»\n",
            convertTo(BlockTarget::callout(CalloutKind::Note)),
            "> > [!NOTE]\n> > «a\n\n> > [!NOTE]\n> > b»\n" },
        { "SameCalloutTogglesOff", "> [!WARNING]\n> «a»\n",
            convertTo(BlockTarget::callout(CalloutKind::Warning)), "«a»\n" },
        { "CalloutChangesKind", "> [!NOTE]\n> «a\n>\n> b»\n",
            convertTo(BlockTarget::callout(CalloutKind::Warning)),
            "> [!WARNING]\n> «a\n>\n> b»\n" },
        { "HeadingInQuoteStays", "> # ¦T\n", convertTo(Paragraph), "> ¦T\n" },
        { "ParagraphLeavesQuote", "> ¦T\n", convertTo(Paragraph), "¦T\n" },
        { "CodeFromParagraphsAroundCode", "«a\n\n```\nx\n```\n\nb»\n", convertTo(Code),
            "```\na\n```\n\n```\nx\n```\n\n```\nb¦\n```\n" },
        { "HardBreakSplitsCodeLines", "¦a\\\nb\n", convertTo(Code), "```\na\nb¦\n```\n" },
        { "CodeTogglesOff", "```\n¦a\nb\n```\n", convertTo(Code), "¦a\n\nb\n" },
        { "TableCellUnchanged", "| ¦A |\n|---|\n| 1 |\n", convertTo(BlockTarget::heading(1)),
            "noop" },
        { "FrontMatterNeverQuoted", "---\ntitle: x\n---\n\ntext\n", selectAll(convertTo(Quote)),
            "«---\ntitle: x\n---\n\n> text»\n" },
        { "FrontMatterNeverInCallout", "---\ntitle: x\n---\n\ntext\n",
            selectAll(convertTo(BlockTarget::callout(CalloutKind::Tip))),
            "«---\ntitle: x\n---\n\n> [!TIP]\n> text»\n" },
    });
}

// New blocks go after the caret's whole block, or take the place of an empty paragraph, and stay
// inside the surrounding quote or item.
TEST(EditorOpsMarkdown, InsertingBlocks)
{
    // Offset 0 puts the caret at the start of the code, not after it.
    const auto codeBlock = [](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::insertCode(
            doc, s.location, QStringLiteral("py"), { QStringLiteral("x = 1") }, 0);
    };
    const auto table = [](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::insertTable(doc, s.location, 2, 2);
    };
    // The divider in the list item is written with stars because a dash bullet followed by three
    // dashes would itself read as a divider, and the item would be lost. A divider after a heading
    // sends the caret into the following paragraph without adding an empty one.
    expectCases({
        { "DividerReplacesEmptyItem", "- a\n- ¦\n", atCaret(EditorOps::insertDivider),
            "- a\n- ***\n  ¦\n" },
        { "MathAfterParagraph", "te¦xt\n\nafter\n", atCaret(EditorOps::insertMath),
            "text\n\n$$\n¦\n$$\n\nafter\n" },
        { "TableAfterWholeCodeBlock", "```\na\nb¦\nc\n```\n", table,
            "```\na\nb\nc\n```\n\n| ¦   |     |\n| --- | --- |\n|     |     |\n" },
        { "CodeAfterWholeTable", "| ¦A |\n|---|\n| 1 |\n", codeBlock,
            "| A |\n|---|\n| 1 |\n\n```py\n¦x = 1\n```\n" },
        { "DividerAfterHeading", "# H¦\n\nnext\n", atCaret(EditorOps::insertDivider),
            "# H\n\n---\n\n¦next\n" },
        { "CodeInsideQuoteStaysInside", "> a¦\n", codeBlock, "> a\n>\n> ```py\n> ¦x = 1\n> ```\n" },
        { "LanguageChangesWholeBlock", "```js\nx¦\ny\n```\n\n```js\nz\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // Both blocks are js and only the one holding the caret changes, so the block is
                // found by its identity and not by its language.
                return EditorOps::setCodeLanguage(doc, s.location, QStringLiteral("ts"));
            },
            "```ts\nx¦\ny\n```\n\n```js\nz\n```\n" },
        { "SameLanguageIsNoop", "```js\nx¦\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                return EditorOps::setCodeLanguage(doc, s.location, QStringLiteral("js"));
            },
            "noop" },
        { "BodyFromCrLf", "```\nold¦\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The closing mark appears after the fence because the selection takes in the line
                // feed of the last code line and so ends at the start of the next paragraph.
                return EditorOps::replaceCodeBody(doc, s.location, QStringLiteral("a\r\nb"));
            },
            "```\n«a\nb\n```\n\n»\n" },
    });
}

// Nesting has to survive the trip through Markdown, where depth is only indentation and a change
// of bullet character starts another list.
TEST(EditorOpsMarkdown, ContainersAndListNesting)
{
    const Op tab = onSelection(EditorOps::indent);
    const Op shiftTab = onSelection(EditorOps::outdent);
    // Outdenting b leaves c and d at their indentation, so they become children of b. Taking the
    // middle paragraph out of a quote or item leaves two containers, because one cannot continue
    // around a block outside it. Converting a quoted code block to a quote toggles the quote off
    // for the whole block, though the caret is in one line. Backspace in a quoted table's cell
    // likewise takes out the whole table.
    expectCases({
        { "NoPreviousItemIsNoop", "a\n\n- ¦b\n", tab, "noop" },
        { "TwoItemsNestUnderFirst", "- a\n- «b\n  - c\n- d»\n", tab,
            "- a\n  - «b\n    - c\n  - d»\n" },
        { "ThirdItemBesideSecond", "- a\n  - b\n- ¦c\n", tab, "- a\n  - b\n  - ¦c\n" },
        { "TopLevelOutdentIsNoop", "- ¦a\n", shiftTab, "noop" },
        { "FirstNestedAdoptsLaterSiblings", "- a\n  - ¦b\n  - c\n  - d\n", shiftTab,
            "- a\n- ¦b\n  - c\n  - d\n" },
        { "ItemInQuoteInItemStays", "- a\n  > - ¦b\n", shiftTab, "noop" },
        { "BulletIsNoTask", "- ¦a\n", atCaret(EditorOps::toggleTask), "noop" },
        { "TaskFlipsBothParagraphsNotNested", "- [ ] ¦a\n\n  b\n\n  - [x] c\n",
            atCaret(EditorOps::toggleTask), "- [x] ¦a\n\n  b\n\n  - [x] c\n" },
        { "FollowsOtherListNestsIntoIt", "- a\n* ¦b\n", tab, "- a\n  * ¦b\n" },
        { "FirstParagraphTakesItemOut", "- ¦a\n\n  b\n", convertTo(BlockTarget::Kind::Paragraph),
            "¦a\n\nb\n" },
        { "SecondParagraphLeavesItem", "- a\n\n  ¦b\n\n  c\n",
            convertTo(BlockTarget::Kind::Paragraph), "- a\n\n¦b\n\n- c\n" },
        { "MiddleParagraphSplitsQuote", "> a\n>\n> ¦b\n>\n> c\n",
            convertTo(BlockTarget::Kind::Paragraph), "> a\n\n¦b\n\n> c\n" },
        { "TableLeavesQuoteWhole", "> | ¦A |\n> |---|\n> | 1 |\n",
            atCaret(EditorOps::backspaceAtStart), "| ¦A  |\n| --- |\n| 1   |\n" },
        { "CodeBlockLeavesQuoteWhole", "> ```\n> a\n> ¦b\n> ```\n",
            convertTo(BlockTarget::Kind::Quote), "```\na\n¦b\n```\n" },
    });
}

// A unit is what moves, doubles or disappears as one: a whole quote, table, code block or list
// item with its nested items. Inside an item, a later paragraph is a unit by itself, so moving b
// up swaps it with a and leaves the item where it is.
TEST(EditorOpsMarkdown, BlockUnits)
{
    // Drops the caret's block at location 0, with the slot's second member left at its default.
    const Op dropAtStart = [](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::moveUnit(
            doc, *EditorOps::blockUnit(doc, s.location), EditorOps::DropSlot { 0, {} });
    };
    // Moves swap neighbours within the same parent: the last nested item does not pass into the
    // next outer item, but it can swap with a paragraph of its own parent. A dropped bullet takes
    // the marker of a bullet list beside it and keeps its own next to an ordered list. Duplicating
    // puts the caret in the second copy; for the table, the first copy stays as written and only
    // the new one gets padded columns. Deleting the only block leaves an empty paragraph.
    expectCases({
        { "ParagraphSwapsWithWholeQuote", "> q\n>\n> r\n\n¦p\n", moveBlock(false),
            "¦p\n\n> q\n>\n> r\n" },
        { "FirstBlockUpIsNoop", "¦a\n\nb\n", moveBlock(false), "noop" },
        { "LastBlockDownIsNoop", "a\n\n¦b\n", moveBlock(true), "noop" },
        { "ParagraphSwapsWithCodeBlock", "¦a\n\n```\nx\n```\n", moveBlock(true),
            "```\nx\n```\n\n¦a\n" },
        { "TrailingParagraphNotSwapped", "a\n\n```\n¦x\n```\n", moveBlock(true), "noop" },
        { "ItemMovesWithNested", "- ¦a\n  - a1\n- b\n", moveBlock(true), "- b\n- ¦a\n  - a1\n" },
        { "NestedLastItemStaysInParent", "- a\n  - ¦b\n- c\n", moveBlock(true), "noop" },
        { "NestedItemSwapsWithParentParagraph", "- a\n\n  - ¦b\n\n  c\n", moveBlock(true),
            "- a\n\n  c\n\n  - ¦b\n" },
        { "LaterItemParagraphMovesAlone", "- a\n\n  ¦b\n", moveBlock(false), "- ¦b\n\n  a\n" },
        { "DroppedItemAdoptsListMarker", "* a\n* b\n\n- ¦c\n", dropAtStart, "* ¦c\n* a\n* b\n" },
        { "DroppedBulletBesideOrderedKeepsMarker", "1. a\n\n- ¦c\n", dropAtStart,
            "- ¦c\n\n1. a\n" },
        { "DuplicateItemInQuote", "> - ¦a\n> - b\n", unitOp(EditorOps::duplicateBlock),
            "> - a\n> - ¦a\n> - b\n" },
        { "DuplicateTable", "| ¦A |\n|---|\n| 1 |\n", unitOp(EditorOps::duplicateBlock),
            "| A |\n|---|\n| 1 |\n\n| ¦A  |\n| --- |\n| 1   |\n" },
        { "DeleteLastBlock", "a\n\n¦b\n", unitOp(EditorOps::deleteBlock), "a¦\n" },
        { "DeleteOnlyBlock", "¦a\n", unitOp(EditorOps::deleteBlock), "¦\n" },
        { "FrontMatterNotMovedDown", "---\ntitle: x\n---\n\ntext\n",
            [](const EditorOps::Doc& doc, TextRange) {
                // The source carries no mark; the range is given here, and location 0 lies in the
                // front matter. It has to stay first, so the move gives noop, as does moving the
                // text above it.
                return EditorOps::moveBlock(doc, TextRange { 0, 0 }, true);
            },
            "noop" },
        { "NothingMovesAboveFrontMatter", "---\ntitle: x\n---\n\n¦text\n", moveBlock(false),
            "noop" },
        { "FrontMatterNotDuplicated", "---\ntitle: x\n---\n\ntext\n",
            [](const EditorOps::Doc& doc, TextRange) {
                return EditorOps::duplicateBlock(doc, *EditorOps::blockUnit(doc, 0));
            },
            "noop" },
    });
}

// Table operations find their row and column from the caret's cell, and code indentation works on
// whole lines, whatever part of them is selected.
TEST(EditorOpsMarkdown, TablesAndCodeIndentation)
{
    const auto cell = [](EditorOps::Direction direction) -> Op {
        return [direction](const EditorOps::Doc& doc, TextRange s) {
            // There is no wrapping around: past the last cell or before the first one no location
            // comes back, and the case reads noop.
            const auto next = EditorOps::adjacentCell(doc, s.location, direction);
            return next ? OpResult::moveCaret(*next) : OpResult::noop();
        };
    };
    // The header row and a table's only column cannot be deleted. After deleting a column the
    // caret goes to the neighbouring cell of the same row. cellBelow only moves the caret while a
    // row follows; in the last row it makes an edit that adds one, which is why that result has no
    // moveCaret line.
    expectCases({
        { "HeaderRowNotDeleted", "| ¦A |\n|---|\n| 1 |\n", atCaret(EditorOps::tableDeleteRow),
            "noop" },
        { "OneColumnNotDeleted", "| A |\n|---|\n| ¦1 |\n", atCaret(EditorOps::tableDeleteColumn),
            "noop" },
        { "LastColumnDeleted", "| A | B |\n|---|---|\n| 1 | ¦2 |\n",
            atCaret(EditorOps::tableDeleteColumn), "| A   |\n| --- |\n| ¦1  |\n" },
        { "ColumnLeftOfFirst", "| A |\n|:-:|\n| ¦1 |\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The new column starts without alignment, and the centred setting stays with A,
                // now in second place.
                return EditorOps::tableAddColumn(doc, s.location, EditorOps::Side::Left);
            },
            "|     | A   |\n| --- | :-: |\n| ¦   | 1   |\n" },
        { "AlignFromBodyCell", "| A |\n|---|\n| ¦1 |\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // Alignment belongs to the column, so setting it from a body cell shows up in the
                // delimiter row.
                return EditorOps::tableSetAlignment(doc, s.location, ColumnAlign::Right);
            },
            "| A   |\n| --: |\n| ¦1  |\n" },
        { "ReturnMovesDown", "| A |\n|---|\n| ¦1 |\n| 2 |\n", atCaret(EditorOps::cellBelow),
            "moveCaret\n| A   |\n| --- |\n| 1   |\n| ¦2  |\n" },
        { "ReturnInLastRowAddsRow", "| A |\n|---|\n| ¦1 |\n", atCaret(EditorOps::cellBelow),
            "| A   |\n| --- |\n| 1   |\n| ¦   |\n" },
        { "DeleteTableInQuote", "> | A |\n> |---|\n> | ¦1 |\n", atCaret(EditorOps::tableDelete),
            "> ¦\n" },
        { "TabToNextCell", "| ¦A | B |\n|---|---|\n", cell(EditorOps::Direction::Forward),
            "moveCaret\n| A   | ¦B  |\n| --- | --- |\n" },
        { "TabFromLastCellIsNone", "| A | B |\n|---|---|\n| 1 | ¦2 |\n",
            cell(EditorOps::Direction::Forward), "noop" },
        { "ShiftTabFromFirstCellIsNone", "| ¦A | B |\n|---|---|\n",
            cell(EditorOps::Direction::Backward), "noop" },
        { "OutdentSpacesAndTab", "```\n  \tx¦\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // Two spaces and the tab after them go in one step, since together they make up a
                // single level of indentation.
                return EditorOps::indentCode(doc, s, EditorOps::Indentation::Outdent);
            },
            "```\nx¦\n```\n" },
        { "OutdentSixSpaces", "```\n      x¦\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // One step takes at most four spaces: six leave two.
                return EditorOps::indentCode(doc, s, EditorOps::Indentation::Outdent);
            },
            "```\n  x¦\n```\n" },
        { "IndentSkipsParagraphBetween", "```\n«a\n```\n\nmid\n\n```\nb»\n```\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The paragraph between the blocks is selected too but gets no spaces; only code
                // lines are indented.
                return EditorOps::indentCode(doc, s, EditorOps::Indentation::Indent);
            },
            "```\n«    a\n```\n\nmid\n\n```\n    b»\n```\n" },
    });
}

// Deleting joins the two ends of a selection unless that would break a block with its own
// structure, and pasting fits the pieces to the block at the caret.
TEST(EditorOpsMarkdown, DeletingSelectionsAndPastingPieces)
{
    const Op del = onSelection(EditorOps::deleteRange);
    // A selection ending part-way through a table gives noop, while one enclosing the table
    // removes it. One that ends at the start of a code block removes the text before it and does
    // not join the code to x. Of several pasted lines only the first stays in the heading; z joins
    // the rest of the old text, ad, as a plain paragraph. In the table cell, 1*x* and the caret
    // mark make five characters, hence five dashes. Front matter is taken in only at the very
    // start of the document.
    expectCases({
        { "InsideOneParagraphIsSystem", "a«b»c\n", del, "system" },
        { "StartToStartKeepsSecond", "«one\n\n»## two\n", del, "## ¦two\n" },
        { "SelectAllKeepsHeading", "# «T\n\npara»\n", del, "# ¦\n" },
        { "SelectAllAfterLeadingTable", "| «A |\n|---|\n| 1 |\n\ntext»\n", del, "¦\n" },
        { "PartOfTableIsNoop", "a«b\n\n| A |\n|---|\n| 1» |\n", del, "noop" },
        { "WholeTableGoes", "a«b\n\n| A |\n|---|\n| 1 |\n\nc»d\n", del, "a¦d\n" },
        { "EndAtCodeStartLeavesCode", "x«a\n\n»```\ny\n```\n", del, "x¦\n\n```\ny\n```\n" },
        { "EndInsideDividerTakesIt", "a«b\n\n---\n\nc\n",
            [](const EditorOps::Doc& doc, TextRange s) {
                // The end is computed because a divider cannot hold a mark in Markdown. Here the
                // selection starts at 1 and the attachment is at 3, so the length is 3 + 1 - 1 =
                // 3: b, the line feed and the attachment. The divider's own line feed is not
                // selected, yet its line goes too.
                return EditorOps::deleteRange(doc,
                    TextRange { s.location,
                        int(doc.string().indexOf(kAttachmentCharacter)) + 1 - s.location });
            },
            "a¦c\n" },
        { "WithinDividerEmptiesIt", "a\n\n---\n\nc\n",
            [](const EditorOps::Doc& doc, TextRange) {
                // With nothing but the attachment selected there is no text on either side to
                // join, so the line stays as an empty paragraph.
                return EditorOps::deleteRange(
                    doc, TextRange { int(doc.string().indexOf(kAttachmentCharacter)), 1 });
            },
            "a\n\n¦\n\nc\n" },
        { "LinesInCode", "```\na¦b\n```\n", pasteLines({ "1", "2", "3" }),
            "```\na1\n2\n3¦b\n```\n" },
        { "LinesInCheckedTask", "- [x] a¦\n", pasteLines({ "1", "2" }), "- [x] a1\n- [ ] 2¦\n" },
        { "LinesInHeading", "# He¦ad\n", pasteLines({ "x", "y", "z" }), "# Hex\n\ny\n\nz¦ad\n" },
        { "OnePieceIsInline", "# He¦ad\n", paste("**b**"), "# He**b**¦ad\n" },
        { "BlocksIntoCodeAreSystem", "```\na¦\n```\n", paste("- x\n- y"), "system" },
        { "ListIntoMiddleOfParagraph", "ab¦cd\n", paste("- x\n- y"), "ab\n\n- x\n- y\n\n¦cd\n" },
        { "ListIntoTableCellIsSystem", "| A |\n|---|\n| 1¦ |\n", paste("- x\n- y"), "system" },
        { "PlainTextIntoTableCell", "| A |\n|---|\n| 1¦ |\n", paste("*x*"),
            "| A     |\n| ----- |\n| 1*x*¦ |\n" },
        { "TwoParagraphsIntoTableCellAreSystem", "| A |\n|---|\n| 1¦ |\n", paste("x\n\ny"),
            "system" },
        { "FrontMatterOpensTheDocument", "¦text\n", paste("---\na: b\n---\n\nx"),
            "---\na: b\n---\n\nx¦text\n" },
        { "FrontMatterMidParagraphIsSystem", "ab¦cd\n", paste("---\na: b\n---\n\nx"), "system" },
        { "FrontMatterAfterFirstBlockIsSystem", "a\n\n¦b\n", paste("---\na: b\n---\n\nx"),
            "system" },
        { "FrontMatterIntoEmptyItemIsSystem", "- ¦\n", paste("---\na: b\n---\n\nx"), "system" },
    });
}

} // namespace
} // namespace wendroft
