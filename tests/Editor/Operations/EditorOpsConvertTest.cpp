/*
 * Checks how EditorOps::convert turns selected lines into headings, lists, quotes, callouts or
 * code, and back again. A table row spells out a document line by line: containers with their ids,
 * then the block kind, a colon and the text, with | for the caret and [ ] for the selection ends.
 * runCases converts the input and compares the printed lines. Ids in the expected rows count up by
 * first appearance, so they show which lines share a container, not which id a line had before.
 */
#include "Editor/Operations/EditorOps.h"

#include "OpsTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;
using Target = BlockTarget::Kind;

struct Case
{
    const char* name;
    BlockTarget target;
    QStringList input;
    QStringList expected;
};

// Both lists are joined into one string so that a mismatch prints as readable lines. The trace
// names the row, since the rows share one assertion.
void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList actual
            = run(c.input, [&c](const EditorOps::Doc& doc, TextRange selection) {
                  return EditorOps::convert(doc, selection, c.target);
              });
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

// Converting to a paragraph sheds one layer at a time: a heading in a quote first loses its
// heading, and only a plain quoted paragraph leaves the quote. A caret in one code line dissolves
// the whole block, but only that line becomes the heading.
TEST(EditorOpsConvert, HeadingsAndParagraphs)
{
    runCases({
        { "BothBecomeHeadings", BlockTarget::heading(2), { "h2:[a", "p:b]", "p:" },
            { "h2:[a", "h2:b]", "p:" } },
        { "ToggleBack", BlockTarget::heading(2), { "h2:[a", "h2:b]", "p:" },
            { "p:[a", "p:b]", "p:" } },
        { "CodeLineFlattensBlock", BlockTarget::heading(1),
            { "code#1:a", "code#1:|b", "code#1:c", "p:" }, { "p:a", "h1:|b", "p:c", "p:" } },
        { "TaskParagraphIsNoop", BlockTarget::heading(1), { "t#1 p:|a", "p:" }, { "noop" } },
        { "TaskParagraphLeavesItem", BlockTarget::of(Target::Paragraph), { "t#1 p:|a", "p:" },
            { "p:|a", "p:" } },
        { "HeadingInQuoteStays", BlockTarget::of(Target::Paragraph), { "q#1 h1:|a", "p:" },
            { "q#1 p:|a", "p:" } },
        { "ParagraphLeavesQuote", BlockTarget::of(Target::Paragraph), { "q#1 p:|a", "p:" },
            { "p:|a", "p:" } },
        { "CellNeverConverts", BlockTarget::heading(1), { "cell#1/0/0/1:|a", "p:" }, { "noop" } },
        { "EmptyDocument", BlockTarget::of(Target::Quote), {}, { "noop" } },
    });
}

TEST(EditorOpsConvert, Lists)
{
    runCases({
        { "ThreeParagraphsBecomeItems", BlockTarget::of(Target::Bullet),
            { "p:[a", "p:b", "p:c]", "p:" }, { "b#1 p:[a", "b#2 p:b", "b#3 p:c]", "p:" } },
        { "ItemsLeaveList", BlockTarget::of(Target::Bullet), { "b#1 p:[a", "b#2 p:b]", "p:" },
            { "p:[a", "p:b]", "p:" } },
        { "MixedBecomeUncheckedTasks", BlockTarget::of(Target::Task),
            { "x#1 p:[a", "b#2 p:b]", "p:" }, { "t#1 p:[a", "t#2 p:b]", "p:" } },
    });
    const auto fixture = opstest::build({ "o#1 p:a", "p:|b", "p:" });
    const OpResult result = EditorOps::convert(
        EditorOps::Doc(fixture.text), fixture.selection, BlockTarget::of(Target::Ordered));
    ASSERT_TRUE(result.isEdit());
    const AttributedString changed = opstest::apply(fixture.text, result.edit());
    const EditorOps::Doc doc(changed);
    // The printed rows show neither start number nor marker, so both are read from the chain.
    // Location 2 is the start of b, because a and its line feed take 0 and 1.
    EXPECT_EQ(doc.para(0).info->chain()[0].start, doc.para(2).info->chain()[0].start);
    EXPECT_EQ(doc.para(2).info->chain()[0].marker, u'.');
}

// Code blocks made side by side keep separate ids and do not merge with the block between them.
TEST(EditorOpsConvert, QuotesCalloutsAndCode)
{
    runCases({
        { "DifferentQuotesGetTwoCallouts", BlockTarget::callout(CalloutKind::Note),
            { "q#1 p:[a", "q#2 p:b]", "p:" }, { "q#1 c#2 p:[a", "q#3 c#4 p:b]", "p:" } },
        { "CalloutKindChangesInPlace", BlockTarget::callout(CalloutKind::Warning),
            { "c#1 p:[a", "c#1 p:b]", "p:" }, { "c#1 p:[a", "c#1 p:b]", "p:" } },
        { "ParagraphCodeParagraph", BlockTarget::of(Target::Code),
            { "p:[a", "code#1:x", "p:b]", "p:" }, { "code#1:a", "code#2:x", "code#3:b|", "p:" } },
        { "CodeBlockBackToParagraphs", BlockTarget::of(Target::Code),
            { "code#1:|a", "code#1:b", "p:" }, { "p:|a", "p:b", "p:" } },
        { "EmptyParagraphOneCodeLine", BlockTarget::of(Target::Code), { "p:|", "p:" },
            { "code#1:|", "p:" } },
    });
}

TEST(EditorOpsConvert, FrontMatterIsNeverWrapped)
{
    runCases({
        { "Quote", BlockTarget::of(Target::Quote), { "fm#1:[a: b", "fm#1:c", "p:text]", "p:" },
            { "fm#1:[a: b", "fm#1:c", "q#2 p:text]", "p:" } },
        { "CalloutAlone", BlockTarget::callout(CalloutKind::Tip), { "fm#1:|a: b", "p:" },
            { "noop" } },
    });
}

TEST(EditorOpsConvert, HardBreakSplitsCodeLines)
{
    // U+2028 breaks a line inside one paragraph. Code needs real lines, so it yields two lines of
    // one block, with the caret after the last.
    const QStringList actual
        = run({ QStringLiteral("p:|a\u2028b"), "p:" }, [](const EditorOps::Doc& doc, TextRange s) {
              return EditorOps::convert(doc, s, BlockTarget::of(Target::Code));
          });
    EXPECT_EQ(actual, (QStringList { "code#1:a", "code#1:b|", "p:" }));
}

} // namespace
} // namespace wendroft
