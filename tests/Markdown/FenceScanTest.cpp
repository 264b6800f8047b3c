#include "Markdown/FenceScan.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Each case: its lines, and for each line whether it belongs to fenced code ("c") or not (".").
struct Case
{
    const char* name;
    QStringList lines;
    const char* code;
};

QString codeMarks(const QStringList& lines)
{
    FenceScan fences;
    QString seen;
    for (const QString& line : lines)
        seen += fences.inCode(line) ? u'c' : u'.';
    return seen;
}

TEST(FenceScan, FollowsFencesIntoListItemsAndQuotes)
{
    const Case cases[] = {
        { "TopLevel", { u"a"_s, u"```"_s, u"$x$"_s, u"```"_s, u"b"_s }, ".ccc." },
        { "OpenedOnAnItemLine", { u"- ```"_s, u"  x"_s, u"  ```"_s, u"$$"_s }, "ccc." },
        { "OrderedItem", { u"10. ~~~"_s, u"    x"_s, u"    ~~~"_s, u"y"_s }, "ccc." },
        { "NestedItem", { u"- a"_s, u"  - ```"_s, u"    x"_s, u"    ```"_s, u"b"_s }, ".ccc." },
        { "BlankLineStaysInAnItem", { u"- ```"_s, u""_s, u"  ```"_s, u"b"_s }, "ccc." },
        { "Quote", { u"> ```"_s, u"> x"_s, u">"_s, u"> ```"_s, u"y"_s }, "cccc." },
        { "ItemInAQuote", { u"> - ```"_s, u">   x"_s, u">   ```"_s, u"> y"_s }, "ccc." },
        // A line that falls short of the container ends the code and is read afresh.
        { "UnindentedLineLeavesTheItem", { u"- ```"_s, u"x"_s, u"```"_s, u"y"_s }, "c.cc" },
        { "UnquotedLineLeavesTheQuote", { u"> ```"_s, u"x"_s, u"```"_s, u"$$"_s }, "c.cc" },
        { "BlankLineLeavesTheQuote", { u"> ```"_s, u""_s, u"x"_s }, "c.." },
        // A fence indented to an item's content on a later line is the item's, and ends with it.
        { "IndentedIntoAnEarlierItem",
            { u"- item"_s, u"  ```"_s, u"  x"_s, u"* other"_s, u"$$x$$"_s }, ".cc.." },
        { "IndentedAfterABlankLineInTheItem", { u"- item"_s, u""_s, u"  ```"_s, u"y"_s }, "..c." },
        { "ItemEndedByABlankLineAndAParagraph",
            { u"- item"_s, u""_s, u"para"_s, u"  ```"_s, u"y"_s }, "...cc" },
        // Only the run of spaces after a marker that a list item allows makes it one.
        { "FiveSpacesAfterAMarker", { u"-     ```"_s, u"x"_s }, ".." },
        { "NoSpaceAfterAMarker", { u"-```"_s, u"x"_s }, ".." },
        { "FourSpacesAtTheTopLevel", { u"    ```"_s, u"x"_s }, ".." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeMarks(c.lines), QString::fromLatin1(c.code));
    }
    EXPECT_TRUE(FenceScan::endsOpen({ u"- ```"_s, u"  x"_s }));
    EXPECT_FALSE(FenceScan::endsOpen({ u"- ```"_s, u"x"_s }));
}

// A fence line inside a raw HTML block is HTML; each block ends where the parser ends it.
TEST(FenceScan, FenceLinesInsideHtmlBlocksOpenNoCode)
{
    const Case cases[] = {
        { "BlockTag", { u"<div>"_s, u"```"_s, u"x"_s }, "..." },
        { "BlankLineEndsABlockTag", { u"<div>"_s, u""_s, u"```"_s, u"x"_s }, "..cc" },
        { "ClosingBlockTag", { u"</DIV  >"_s, u"~~~"_s }, ".." },
        { "CrlfBlankLineEndsABlockTag", { u"<div>\r"_s, u"\r"_s, u"```\r"_s }, "..c" },
        { "Comment", { u"<!-- note"_s, u""_s, u"```"_s, u"-->"_s, u"```"_s }, "....c" },
        { "CommentClosedOnItsLine", { u"<!-- c --> tail"_s, u"```"_s }, ".c" },
        { "Script", { u"<script>"_s, u""_s, u"```"_s, u"</script>"_s, u"```"_s }, "....c" },
        { "Instruction", { u"<?php"_s, u"```"_s, u"?>"_s, u"```"_s }, "...c" },
        { "Declaration", { u"<!DOCTYPE"_s, u"```"_s, u">"_s, u"```"_s }, "...c" },
        { "CData", { u"<![CDATA["_s, u"```"_s, u"]]>"_s, u"```"_s }, "...c" },
        { "LoneTag", { u"<b>"_s, u"```"_s }, ".." },
        { "LoneTagWithAttributes", { u"<a href=\"x\" title='y'>"_s, u"```"_s }, ".." },
        // A lone tag does not interrupt a paragraph; block tags do.
        { "LoneTagContinuesAParagraph", { u"text"_s, u"<b>"_s, u"```"_s, u"x"_s }, "..cc" },
        { "BlockTagInterruptsAParagraph", { u"text"_s, u"<div>"_s, u"```"_s }, "..." },
        { "LoneTagAfterAHeading", { u"# h"_s, u"<b>"_s, u"```"_s }, "..." },
        { "LoneTagAfterATable", { u"| a |"_s, u"|---|"_s, u"x"_s, u"<b>"_s, u"```"_s }, "....." },
        { "LoneTagAfterALazyLine", { u"- a"_s, u"b"_s, u"<b>"_s, u"```"_s }, "...." },
        { "LoneTagInsideTheItemsParagraph", { u"- a"_s, u"  <b>"_s, u"  ```"_s }, "..c" },
        { "NotATagWithText", { u"<b> text"_s, u"```"_s }, ".c" },
        { "IndentedFourSpaces", { u"    <div>"_s, u"```"_s }, ".c" },
        { "ClosingRawTextTagIsALoneTag", { u"</pre>"_s, u"```"_s }, ".." },
        // Blocks in containers end with the container.
        { "InAQuote", { u"> <div>"_s, u"> ```"_s, u"```"_s }, "..c" },
        { "InAnItem", { u"- <div>"_s, u"  ```"_s, u"```"_s }, "..c" },
        { "ItemEndedByABlockTag", { u"- a"_s, u"<div>"_s, u"  ```"_s }, "..." },
        // Inside code, a tag opens nothing.
        { "TagInsideCode", { u"```"_s, u"<div>"_s, u"```"_s, u"```"_s }, "cccc" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeMarks(c.lines), QString::fromLatin1(c.code));
    }
}

} // namespace
} // namespace wendroft
