/*
 * Checks a text search through two calls: one lists the matches in a string, the other finds the
 * next match from an offset in a given direction. Each test runs a table of named cases over one
 * fixed string, with ranges written as start and length.
 */
#include "Platform/Text/TextFinder.h"

#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(TextFinder, MatchesFollowCaseAndWordOptions)
{
    // The match at 5 lies inside "scatters" and the one at 13 runs on into "cats", so the
    // whole-word rows drop both. The no-break space at 26 ends a word, which keeps 23 and 27.
    const QString text = QStringLiteral("Cat scatters cats; CAT cat\u00A0cat");
    struct Case
    {
        const char* name;
        FindOptions options;
        std::vector<TextRange> expected;
    };
    const Case cases[] = {
        { "AnyCase", {}, { { 0, 3 }, { 5, 3 }, { 13, 3 }, { 19, 3 }, { 23, 3 }, { 27, 3 } } },
        { "CaseSensitive", FindOption::CaseSensitive,
            { { 5, 3 }, { 13, 3 }, { 23, 3 }, { 27, 3 } } },
        { "WholeWords", FindOption::WholeWords, { { 0, 3 }, { 19, 3 }, { 23, 3 }, { 27, 3 } } },
        { "Both", FindOption::CaseSensitive | FindOption::WholeWords, { { 23, 3 }, { 27, 3 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFinder::matches(text, QStringLiteral("cat"), c.options), c.expected);
    }
    // An empty query matches nowhere, not at each offset.
    EXPECT_TRUE(TextFinder::matches(text, QString(), {}).empty());
    // Overlapping candidates count once, left to right.
    const std::vector<TextRange> aa { { 0, 2 }, { 2, 2 } };
    EXPECT_EQ(TextFinder::matches(QStringLiteral("aaaaa"), QStringLiteral("aa"), {}), aa);
}

TEST(TextFinder, NextWrapsAroundInBothDirections)
{
    const QString text = QStringLiteral("one two one two one");
    const QString query = QStringLiteral("one");
    struct Case
    {
        const char* name;
        int from;
        FindDirection direction;
        TextRange expected;
    };
    // Matches start at 0, 8 and 16. Forward accepts a match starting at the offset, so 17 is past
    // the last start and wraps. Backward leaves such a match out, so 8 gives 0.
    const Case cases[] = {
        { "ForwardFromStart", 0, FindDirection::Forward, { 0, 3 } },
        { "ForwardSkipsCurrent", 3, FindDirection::Forward, { 8, 3 } },
        { "ForwardWraps", 17, FindDirection::Forward, { 0, 3 } },
        { "BackwardFromMatchStart", 8, FindDirection::Backward, { 0, 3 } },
        { "BackwardWraps", 0, FindDirection::Backward, { 16, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFinder::next(text, query, {}, c.from, c.direction), c.expected);
    }
    EXPECT_EQ(TextFinder::next(text, QStringLiteral("three"), {}, 0, FindDirection::Forward),
        std::nullopt);
}

} // namespace
} // namespace wendroft
