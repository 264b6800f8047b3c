#include "AI/Window/WorkspaceTabEditor.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(WorkspaceTabEditor, LineNumberCountsLineFeedsBeforeTheLocation)
{
    const QString text = u"one\ntwo\nthree"_s;
    struct Case
    {
        const char* name;
        int location;
        int line;
    };
    const Case cases[] = {
        { "Start", 0, 1 },
        { "BeforeFirstFeed", 3, 1 },
        { "AfterFirstFeed", 4, 2 },
        { "End", 13, 3 },
        { "Negative", -5, 1 },
        { "BeyondTheEnd", 99, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceTabEditor::lineNumber(c.location, text), c.line);
    }
}

TEST(WorkspaceTabEditor, ChangedMiddleIsTheSmallestReplacement)
{
    struct Case
    {
        const char* name;
        QString old;
        QString text;
        TextRange range;
        QString middle;
    };
    const QString face = u"a\U0001F600b"_s; // a surrogate pair between two letters
    const Case cases[] = {
        { "Identical", u"same"_s, u"same"_s, { 4, 0 }, {} },
        { "OneCharacter", u"abcde"_s, u"abXde"_s, { 2, 1 }, u"X"_s },
        { "Insertion", u"ab"_s, u"aXb"_s, { 1, 0 }, u"X"_s },
        { "Deletion", u"aXb"_s, u"ab"_s, { 1, 1 }, {} },
        { "SurrogatePairStaysWhole", face, u"a\U0001F601b"_s, { 1, 2 }, u"\U0001F601"_s },
        { "Everything", u"abc"_s, u"xyz"_s, { 0, 3 }, u"xyz"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [range, middle] = WorkspaceTabEditor::changedMiddle(c.old, c.text);
        EXPECT_EQ(range.location, c.range.location);
        EXPECT_EQ(range.length, c.range.length);
        EXPECT_EQ(middle, c.middle);
        QString applied = c.old;
        applied.replace(range.location, range.length, middle);
        EXPECT_EQ(applied, c.text);
    }
}

TEST(WorkspaceTabEditor, NarrowedFindsTheLinesTheSelectionOccupies)
{
    const QString document = u"# Title\n\nFirst line of it\nsecond words here\n\nEnd"_s;
    using Lines = std::pair<int, int>;
    struct Case
    {
        const char* name;
        Lines lines;
        QString selection;
        Lines expected;
    };
    const Case cases[] = {
        { "WordsOnTheSecondLine", { 3, 4 }, u"second words"_s, { 4, 4 } },
        { "AcrossBothLines", { 3, 4 }, u"of it\nsecond"_s, { 3, 4 } },
        { "TrimmedLineFeeds", { 3, 4 }, u"\nsecond\n"_s, { 4, 4 } },
        { "NotFound", { 3, 4 }, u"elsewhere"_s, { 3, 4 } },
        { "OnlyLineFeeds", { 3, 4 }, u"\n\n"_s, { 3, 4 } },
        { "RangeBeyondTheDocument", { 5, 9 }, u"End"_s, { 5, 9 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WorkspaceTabEditor::narrowed(c.lines, c.selection, document), c.expected);
    }
}

} // namespace
} // namespace wendroft
