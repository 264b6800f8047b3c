/*
 * Checks how a heading is looked up in Markdown text and how sections and line ranges are edited.
 * The section tests follow one path: splitLines gives the lines, headings builds the outline,
 * findHeading picks an index into it, and sectionBounds or editSection works from that index. Line
 * numbers count from 1, heading indices from 0. The outline carries line numbers, so it must come
 * from the same text that is edited. An edit returns the new text and the first and last line of
 * the changed place; insert and replaceLines do so without an outline.
 */
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using MarkdownText::LineEdit;
using MarkdownText::SectionOperation;

// Two "Notes" sections under different parents.
const QString kGuide
    = u"# Guide\n\n## Setup\n\n### Notes\nsetup notes\n## Usage\n\n### Notes\nusage notes\n"_s;
const QString kDoc = u"# Doc\n\n## A\n\na text\n\n## B\n\nb text\n"_s;

// Builds the outline afresh from the given text, so indices and line numbers fit that text.
QList<MarkdownText::Heading> headingsOf(const QString& text)
{
    return MarkdownText::headings(MarkdownText::splitLines(text));
}

TEST(MarkdownTextSections, HeadingIsFoundByTitlePathOrLine)
{
    struct Case
    {
        const char* name;
        QString heading;
        // If set, the line alone decides which heading is meant, and a different title in heading
        // does not matter.
        std::optional<int> line;
        int index;
    };
    const Case cases[] = {
        { "PathSelectsFirstNotes", u"Setup > Notes"_s, std::nullopt, 2 },
        { "PathSelectsSecondNotes", u"usage>notes"_s, std::nullopt, 4 },
        { "TwoAncestors", u"Guide > Usage > Notes"_s, std::nullopt, 4 },
        { "LineSelectsEither", u"Notes"_s, 9, 4 },
        { "LineWinsOverText", u"Setup"_s, 5, 2 },
        { "PrefixPass", u"Set"_s, std::nullopt, 1 },
        { "ContainmentPass", u"sag"_s, std::nullopt, 3 },
        { "MarkupIgnored", u"## **`Setup`**"_s, std::nullopt, 1 },
        { "ExtraBlanksIgnored", u"  guide  "_s, std::nullopt, 0 },
    };
    const auto headings = headingsOf(kGuide);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto index = MarkdownText::findHeading(c.heading, c.line, headings);
        ASSERT_TRUE(index) << index.error().message.toStdString();
        EXPECT_EQ(*index, c.index);
    }
}

TEST(MarkdownTextSections, ExactTitleWinsOverAPrefixElsewhere)
{
    const auto headings = headingsOf(u"# Introduction\n\n# Intro\n"_s);
    // Introduction comes first and also starts with intro, yet the exact title at index 1 is
    // taken. A failed lookup compares unequal to 1, so it would fail this check too.
    EXPECT_EQ(MarkdownText::findHeading(u"intro"_s, std::nullopt, headings), 1);
}

TEST(MarkdownTextSections, HeadingLookupFailuresListTheOutline)
{
    struct Case
    {
        const char* golden;
        QString text;
        QString heading;
        std::optional<int> line;
    };
    // The second line of kGuide is blank, so asking for it fails even though the title Setup
    // exists. The heading made of > and ** has nothing left once separator and markup are taken
    // away, which is a different error from a title that matches nothing.
    const Case cases[] = {
        { "Core/messages/SectionNoHeadings.txt", u"just text\n"_s, u"Notes"_s, std::nullopt },
        { "Core/messages/SectionNoHeadingOnLine.txt", kGuide, u"Setup"_s, 2 },
        { "Core/messages/SectionEmptyHeading.txt", kGuide, u" > ** "_s, std::nullopt },
        { "Core/messages/SectionNoMatch.txt", kGuide, u"Missing"_s, std::nullopt },
        { "Core/messages/SectionAmbiguous.txt", kGuide, u"Notes"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const auto index = MarkdownText::findHeading(c.heading, c.line, headingsOf(c.text));
        ASSERT_FALSE(index);
        EXPECT_EQ(index.error().message, testing::golden(QString::fromUtf8(c.golden)));
    }
    // Both "Notes" sections lie under "Guide": the path does not decide.
    const auto both
        = MarkdownText::findHeading(u"Guide > Notes"_s, std::nullopt, headingsOf(kGuide));
    ASSERT_FALSE(both);
    EXPECT_TRUE(both.error().message.contains(u"is ambiguous"_s));
}

TEST(MarkdownTextSections, SectionRunsToTheNextHeadingOfSameOrHigherLevel)
{
    const auto headings = headingsOf(kGuide);
    EXPECT_EQ(
        MarkdownText::sectionBounds(headings, 0, 10), (MarkdownText::SectionBounds { 1, 10 }));
    EXPECT_EQ(MarkdownText::sectionBounds(headings, 1, 10), (MarkdownText::SectionBounds { 3, 6 }));
    EXPECT_EQ(MarkdownText::sectionBounds(headings, 2, 10), (MarkdownText::SectionBounds { 5, 6 }));
    EXPECT_EQ(
        MarkdownText::sectionBounds(headings, 4, 10), (MarkdownText::SectionBounds { 9, 10 }));
}

// Blocks that meet after an edit get one blank line between them, except items of the same list.
// The ending of the text is kept: a document without a final line feed does not gain one, whatever
// the content ends with.
TEST(MarkdownTextSections, OperationsKeepOneBlankLineBetweenBlocks)
{
    struct Case
    {
        const char* name;
        QString text;
        int heading;
        SectionOperation operation;
        QString content;
        // The expected text, then the first and last line of the change, counted in the new text.
        LineEdit edit;
    };
    const Case cases[] = {
        { "ReplaceContent", kDoc, 1, SectionOperation::ReplaceContent, u"new a\n"_s,
            { u"# Doc\n\n## A\n\nnew a\n\n## B\n\nb text\n"_s, 5, 5 } },
        { "ReplaceContentDropsRepeatedHeading", kDoc, 1, SectionOperation::ReplaceContent,
            u"## **A**\n\nnew a"_s, { u"# Doc\n\n## A\n\nnew a\n\n## B\n\nb text\n"_s, 5, 5 } },
        { "ReplaceContentKeepsHeadingOfOtherLevel", kDoc, 1, SectionOperation::ReplaceContent,
            u"### A\nx"_s, { u"# Doc\n\n## A\n\n### A\nx\n\n## B\n\nb text\n"_s, 5, 6 } },
        { "ReplaceContentWithNothingEmptiesTheBody", kDoc, 1, SectionOperation::ReplaceContent,
            u"\n\n"_s, { u"# Doc\n\n## A\n\n## B\n\nb text\n"_s, 4, 4 } },
        { "AppendToInnerSection", kDoc, 1, SectionOperation::Append, u"more"_s,
            { u"# Doc\n\n## A\n\na text\n\nmore\n\n## B\n\nb text\n"_s, 7, 7 } },
        { "AppendToLastSection", kDoc, 2, SectionOperation::Append, u"more\nlines\n"_s,
            { u"# Doc\n\n## A\n\na text\n\n## B\n\nb text\n\nmore\nlines\n"_s, 11, 12 } },
        { "AppendListItemToList", u"## L\n\n- one\n"_s, 0, SectionOperation::Append, u"- two"_s,
            { u"## L\n\n- one\n- two\n"_s, 4, 4 } },
        { "Prepend", kDoc, 1, SectionOperation::Prepend, u"## A\nfirst"_s,
            { u"# Doc\n\n## A\n\nfirst\n\na text\n\n## B\n\nb text\n"_s, 5, 5 } },
        { "PrependToEmptyBody", u"## A\n## B\n"_s, 0, SectionOperation::Prepend, u"x"_s,
            { u"## A\n\nx\n\n## B\n"_s, 3, 3 } },
        { "InsertBefore", kDoc, 1, SectionOperation::InsertBefore, u"intro"_s,
            { u"# Doc\n\nintro\n\n## A\n\na text\n\n## B\n\nb text\n"_s, 3, 3 } },
        { "InsertBeforeFirstLine", kDoc, 0, SectionOperation::InsertBefore, u"Top"_s,
            { u"Top\n\n# Doc\n\n## A\n\na text\n\n## B\n\nb text\n"_s, 1, 1 } },
        { "DeleteInnerSection", kDoc, 1, SectionOperation::Delete, u""_s,
            { u"# Doc\n\n## B\n\nb text\n"_s, 3, 3 } },
        { "DeleteLastSectionLeavesNoTrailingBlank", kDoc, 2, SectionOperation::Delete, u""_s,
            { u"# Doc\n\n## A\n\na text\n"_s, 5, 5 } },
        { "DeleteBetweenBlankLinesLeavesOne", u"a\n\n## Mid\nm\n\n## End"_s, 0,
            SectionOperation::Delete, u""_s, { u"a\n\n## End"_s, 3, 3 } },
        { "DeleteOnlySectionEmptiesText", u"# Only\ntext\n"_s, 0, SectionOperation::Delete, u""_s,
            { u""_s, 1, 1 } },
        { "NoFinalLineFeedStaysWithout", u"# T\nbody"_s, 0, SectionOperation::Append, u"end"_s,
            { u"# T\nbody\n\nend"_s, 4, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = MarkdownText::editSection(
            c.text, c.heading, headingsOf(c.text), c.operation, c.content);
        ASSERT_TRUE(edit) << edit.error().message.toStdString();
        // Compared field by field, so a failure shows whether the text or the line numbers are
        // off.
        EXPECT_EQ(edit->text, c.edit.text);
        EXPECT_EQ(edit->firstLine, c.edit.firstLine);
        EXPECT_EQ(edit->lastLine, c.edit.lastLine);
    }
}

TEST(MarkdownTextSections, AddingOperationsRefuseEmptyContent)
{
    // ReplaceContent is not in this list: blank content is valid there and empties the body, as a
    // case above shows.
    for (const SectionOperation operation :
        { SectionOperation::Append, SectionOperation::Prepend, SectionOperation::InsertBefore }) {
        SCOPED_TRACE(MarkdownText::rawValue(operation).toStdString());
        // Content made of spaces, tabs and line feeds alone counts as empty.
        const auto edit
            = MarkdownText::editSection(kDoc, 1, headingsOf(kDoc), operation, u"\n \n\t"_s);
        ASSERT_FALSE(edit);
        EXPECT_EQ(
            edit.error().message, testing::golden(u"Core/messages/SectionContentEmpty.txt"_s));
    }
}

TEST(MarkdownTextSections, OperationsAreNamedByTheirExactWireNames)
{
    // Converting each name to an operation and back catches the two directions drifting apart. A
    // new operation is covered only once its name is added here.
    const char* const names[]
        = { "replace_content", "append", "prepend", "insert_before", "delete" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto operation = MarkdownText::sectionOperation(QString::fromUtf8(name));
        ASSERT_TRUE(operation);
        EXPECT_EQ(MarkdownText::rawValue(*operation), QString::fromUtf8(name));
    }
    // The lookup neither folds case nor trims blanks; an unknown name gives no value instead of a
    // default operation.
    EXPECT_EQ(MarkdownText::sectionOperation(u"Append"_s), std::nullopt);
    EXPECT_EQ(MarkdownText::sectionOperation(u" append"_s), std::nullopt);
}

TEST(MarkdownTextSections, InsertAddsBlankLinesOnlyBetweenBlocks)
{
    struct Case
    {
        const char* name;
        QString text;
        // 0 puts the text before the first line; a number past the end appends it.
        int afterLine;
        QString inserted;
        LineEdit edit;
    };
    const Case cases[] = {
        { "ParagraphAtTop", u"para\n"_s, 0, u"new"_s, { u"new\n\npara\n"_s, 1, 1 } },
        { "ListItemAfterListItem", u"- a\n- b\n"_s, 1, u"- x"_s, { u"- a\n- x\n- b\n"_s, 2, 2 } },
        { "IntoOpenFence", u"```\ncode\n```\n"_s, 1, u"more"_s,
            { u"```\nmore\ncode\n```\n"_s, 2, 2 } },
        { "BeyondTheEndAppends", u"a\n"_s, 99, u"end"_s, { u"a\n\nend\n"_s, 3, 3 } },
        { "LoneLineFeedInsertsEmptyLine", u"a\nb\n"_s, 1, u"\n"_s, { u"a\n\nb\n"_s, 2, 2 } },
        { "EmptyDocumentGainsLineFeed", u""_s, 0, u"x"_s, { u"x\n"_s, 1, 1 } },
        { "NoFinalLineFeedStaysWithout", u"a"_s, 1, u"- b\n- c"_s, { u"a\n\n- b\n- c"_s, 3, 4 } },
        { "QuoteContinues", u"> q\n"_s, 1, u"> more"_s, { u"> q\n> more\n"_s, 2, 2 } },
        { "TextAfterQuote", u"> q\n"_s, 1, u"text"_s, { u"> q\n\ntext\n"_s, 3, 3 } },
        { "TableRows", u"| a |\n| b |\n"_s, 1, u"| x |"_s, { u"| a |\n| x |\n| b |\n"_s, 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = MarkdownText::insert(c.text, c.afterLine, c.inserted);
        ASSERT_TRUE(edit) << edit.error().message.toStdString();
        EXPECT_EQ(*edit, c.edit);
    }
}

TEST(MarkdownTextSections, ReplaceLinesClampsTheEndAndMayDelete)
{
    struct Case
    {
        const char* name;
        QString text;
        int from;
        int to;
        // An empty string removes the range and leaves no empty line in its place.
        QString replacement;
        LineEdit edit;
    };
    // Unlike insert, this adds no blank lines around the new text. A deletion reports the line
    // that moved up, 2 in DeleteInside, or the last one left, 1 in DeleteToEnd; an emptied
    // document also reports 1.
    const Case cases[] = {
        { "EndBeyondLastLine", u"1\n2\n3\n"_s, 2, 99, u"x"_s, { u"1\nx\n"_s, 2, 2 } },
        { "SeveralNewLines", u"1\n2\n3\n"_s, 2, 2, u"a\nb"_s, { u"1\na\nb\n3\n"_s, 2, 3 } },
        { "DeleteInside", u"1\n2\n3\n"_s, 2, 2, u""_s, { u"1\n3\n"_s, 2, 2 } },
        { "DeleteToEnd", u"1\n2\n3\n"_s, 2, 3, u""_s, { u"1\n"_s, 1, 1 } },
        { "DeleteEverything", u"1\n2\n3\n"_s, 1, 3, u""_s, { u""_s, 1, 1 } },
        { "NoFinalLineFeedStaysWithout", u"1\n2"_s, 2, 2, u"b"_s, { u"1\nb"_s, 2, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = MarkdownText::replaceLines(c.text, c.from, c.to, c.replacement);
        ASSERT_TRUE(edit) << edit.error().message.toStdString();
        EXPECT_EQ(*edit, c.edit);
    }
}

TEST(MarkdownTextSections, LineEditFailuresCarryTheirExactMessages)
{
    // The edits run while this array is built, before the loop sets its trace. A null file name
    // marks the case whose message is spelled out in the loop.
    const std::pair<std::expected<LineEdit, ToolFailure>, const char*> cases[] = {
        { MarkdownText::insert(u"a\n"_s, -1, u"x"_s), "Core/messages/InsertNegativeLine.txt" },
        { MarkdownText::insert(u"a\n"_s, 1, u""_s), "Core/messages/InsertEmptyText.txt" },
        { MarkdownText::replaceLines(u""_s, 1, 1, u"x"_s),
            "Core/messages/ReplaceLinesEmptyDocument.txt" },
        { MarkdownText::replaceLines(u"1\n2\n3\n"_s, 9, 9, u"x"_s),
            "Core/messages/ReplaceLinesStartOutOfRange.txt" },
        { MarkdownText::replaceLines(u"1\n2\n3\n"_s, 0, 1, u"x"_s), nullptr },
        { MarkdownText::replaceLines(u"1\n2\n3\n"_s, 2, 1, u"x"_s),
            "Core/messages/ReplaceLinesEndBeforeStart.txt" },
    };
    for (const auto& [edit, golden] : cases) {
        SCOPED_TRACE(golden ? golden : "StartZero");
        ASSERT_FALSE(edit);
        if (golden)
            EXPECT_EQ(edit.error().message, testing::golden(QString::fromUtf8(golden)));
        else
            EXPECT_EQ(
                edit.error().message, u"start_line 0 is out of range; the document has 3 lines."_s);
    }
}

TEST(MarkdownTextSections, BlankLineSeparatesBlocksButNotListsTablesOrQuotes)
{
    struct Case
    {
        QString upper;
        QString lower;
        bool needed;
    };
    // Two lines with text need a blank line between them unless both are list items, table rows or
    // quote lines. Bulleted and numbered items count as one kind, blanks before a table row do not
    // matter, and a quote mark needs no space after it. If either line is blank already, even one
    // of spaces and tabs, no other is needed.
    const Case cases[] = {
        { u"para"_s, u"para"_s, true },
        { u"para"_s, u" \t"_s, false },
        { u""_s, u"para"_s, false },
        { u"- a"_s, u"1. b"_s, false },
        { u"- a"_s, u"text"_s, true },
        { u"| a |"_s, u" | b |"_s, false },
        { u"> q"_s, u">q"_s, false },
        { u"> q"_s, u"text"_s, true },
        { u"text"_s, u"> q"_s, true },
        { u"# H"_s, u"text"_s, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.upper + u" / "_s + c.lower).toStdString());
        EXPECT_EQ(MarkdownText::needsBlankLine(c.upper, c.lower), c.needed);
    }
}

} // namespace
} // namespace wendroft
