/*
 * Pins the rules for single fence lines and for lists of lines. An opening line yields its
 * character and run length, a closing line is judged against that pair, and the list functions
 * apply both from line to line to tell whether code is still open.
 */
#include "Markdown/Fence.h"

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

TEST(Fence, OpensAndClosesByItsRules)
{
    struct Case
    {
        const char* name;
        QString line;
        std::optional<Fence> fence;
    };
    // Up to three spaces may stand before a run of three or more. A backtick in the info text
    // spoils a backtick fence, but not a tilde fence.
    const Case opening[] = {
        { "Backticks", u"```js"_s, Fence { u'`', 3 } },
        { "Tildes", u"   ~~~~"_s, Fence { u'~', 4 } },
        { "BacktickInInfo", u"```js`x"_s, std::nullopt },
        { "TildeFenceAllowsBacktick", u"~~~js`x"_s, Fence { u'~', 3 } },
        { "TwoBackticks", u"``"_s, std::nullopt },
        { "FourSpaces", u"    ```"_s, std::nullopt },
        { "TabIsNoIndentation", u"\t```"_s, std::nullopt },
        { "Empty", u""_s, std::nullopt },
    };
    for (const Case& c : opening) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openingFence(c.line), c.fence);
    }

    // A closing run uses the same character, is at least as long as the opening one, and has only
    // white space after it.
    const Fence three { u'`', 3 };
    EXPECT_TRUE(isClosingFence(u"```  \t"_s, three));
    EXPECT_TRUE(isClosingFence(u"   `````"_s, three));
    EXPECT_FALSE(isClosingFence(u"``` x"_s, three));
    EXPECT_FALSE(isClosingFence(u"    ```"_s, three));
    EXPECT_FALSE(isClosingFence(u"~~~"_s, three));
    EXPECT_FALSE(isClosingFence(u"```"_s, { u'`', 4 }));
    EXPECT_TRUE(isClosingFence(u"~~~~~"_s, { u'~', 3 }));
    EXPECT_FALSE(isClosingFence(u"~~~a"_s, { u'~', 3 }));
}

TEST(Fence, UnclosedFenceIsFoundAfterAnyLine)
{
    const QStringList open { u"text"_s, u"```"_s, u"code"_s };
    EXPECT_TRUE(hasUnclosedFence(open));
    EXPECT_FALSE(hasUnclosedFence(open + QStringList { u"```"_s }));
    // Three backticks are too short to close four, so the first fence stays open.
    EXPECT_TRUE(hasUnclosedFence({ u"````"_s, u"```"_s }));
    // A closing line does not open a new fence.
    EXPECT_FALSE(hasUnclosedFence({ u"```"_s, u"```"_s }));
    // The opening line at index 1 is not inside its own fence; the code at index 2 is. An index
    // past the end, such as 99, counts as inside while the fence is unclosed.
    EXPECT_FALSE(isInsideFence(0, open));
    EXPECT_FALSE(isInsideFence(1, open));
    EXPECT_TRUE(isInsideFence(2, open));
    EXPECT_TRUE(isInsideFence(99, open));
}

} // namespace
} // namespace wendroft
