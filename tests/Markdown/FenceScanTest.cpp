#include "Markdown/FenceScan.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Each case: its lines, and for each line whether it belongs to fenced code ("c") or not (".").
TEST(FenceScan, FollowsFencesIntoListItemsAndQuotes)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        const char* code;
    };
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
        FenceScan fences;
        QString seen;
        for (const QString& line : c.lines)
            seen += fences.inCode(line) ? u'c' : u'.';
        EXPECT_EQ(seen, QString::fromLatin1(c.code));
    }
    EXPECT_TRUE(FenceScan::endsOpen({ u"- ```"_s, u"  x"_s }));
    EXPECT_FALSE(FenceScan::endsOpen({ u"- ```"_s, u"x"_s }));
}

} // namespace
} // namespace wendroft
