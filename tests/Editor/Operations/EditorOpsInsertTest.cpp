/*
 * Checks the insertion of dividers, math, tables and code blocks, and the replacement of a code
 * block's language or body. The constants and factories at the top wrap each EditorOps call as an
 * Op, so that the tables can pair an operation with its input and expected lines. Insertions use
 * only the start of the selection.
 */
#include "Editor/Operations/EditorOps.h"

#include "OpsTestSupport.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::Case;
using opstest::Op;
using opstest::run;
using opstest::runCases;

const Op kMath
    = [](const EditorOps::Doc& doc, TextRange s) { return EditorOps::insertMath(doc, s.location); };
const Op kDivider = [](const EditorOps::Doc& doc, TextRange s) {
    return EditorOps::insertDivider(doc, s.location);
};
const Op kTable = [](const EditorOps::Doc& doc, TextRange s) {
    return EditorOps::insertTable(doc, s.location, 2, 2);
};

// The lambda copies its arguments because the returned Op outlives this call. caretOffset counts
// through the lines joined by line feeds: for a and bc, offset 4 is 1 for a, 1 for the line feed
// and 2 for bc, so the caret ends after bc.
Op code(const QStringList& lines, int caretOffset)
{
    return [=](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::insertCode(doc, s.location, QStringLiteral("py"), lines, caretOffset);
    };
}

Op language(const QString& language)
{
    return [=](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::setCodeLanguage(doc, s.location, language);
    };
}

Op body(const QString& text)
{
    return [=](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::replaceCodeBody(doc, s.location, text);
    };
}

// A caret anywhere in a code block or table puts the new block after the whole of it, never
// between its lines or cells. The id decides where a block ends: inserting after code#1 lands
// before the adjacent code#2, which is then printed as code#3. A cell reads id, row, column,
// column count.
TEST(EditorOpsInsert, BlocksGoAfterTheCaretBlockOrInPlaceOfAnEmptyLine)
{
    runCases({
        { "DividerInPlaceOfEmptyParagraph", kDivider, { "p:a", "p:|", "p:b" },
            { "p:a", "hr:", "p:|", "p:b" } },
        { "DividerAfterHeading", kDivider, { "h1:a|b", "p:" }, { "h1:ab", "hr:", "p:|" } },
        { "MathAfterNonEmptyParagraph", kMath, { "p:a|b", "p:" },
            { "p:ab", "math#1:$$", "math#1:|", "math#1:$$", "p:" } },
        { "TableAfterWholeCodeBlock", kTable, { "code#1:x", "code#1:|y", "code#1:z", "p:" },
            { "code#1:x", "code#1:y", "code#1:z", "cell#2/0/0/2:|",
                "cell#2/0/1/2:", "cell#2/1/0/2:", "cell#2/1/1/2:", "p:" } },
        { "CodeAfterWholeTable", code({ "a" }, 0), { "cell#1/0/0/2:|A", "cell#1/0/1/2:B", "p:" },
            { "cell#1/0/0/2:A", "cell#1/0/1/2:B", "code#2.py:|a", "p:" } },
        { "CodeReplacesEmptyLineInQuote", code({ "a", "bc" }, 4), { "q#1 p:x", "q#1 p:|", "p:" },
            { "q#1 p:x", "q#1 code#2.py:a", "q#1 code#2.py:bc|", "q#1 p:", "p:" } },
        { "NextCodeBlockOfOtherIdIsNotSkipped", code({ "n" }, 0), { "code#1:|x", "code#2:y", "p:" },
            { "code#1:x", "code#2.py:|n", "code#3:y", "p:" } },
        { "EmptyLinesGiveAnEmptyBlock", code({}, 0), { "p:|", "p:" }, { "p:|", "p:" } },
        { "MathInListItemStaysInItem", kMath, { "b#1 p:item|", "p:" },
            { "b#1 p:item", "b#1 math#2:$$", "b#1 math#2:|", "b#1 math#2:$$", "p:" } },
    });
    // An empty text takes the block, with the empty paragraph after it.
    const OpResult intoEmpty = EditorOps::insertMath(EditorOps::Doc(AttributedString()), 0);
    ASSERT_TRUE(intoEmpty.isEdit());
    // Each line ends in a line feed, the last one being the empty paragraph. The caret at 3
    // follows the two dollars and their line feed, on the empty formula line.
    EXPECT_EQ(intoEmpty.edit().replacement.string(), QStringLiteral("$$\n\n$$\n\n"));
    EXPECT_EQ(intoEmpty.edit().selection, (TextRange { 3, 0 }));
}

// A new body comes back selected up to the start of the next paragraph, so the selection includes
// the last code line's line feed. CR LF counts as one break, a lone CR also as one, and a trailing
// line feed adds an empty last line.
TEST(EditorOpsInsert, CodeLanguageAndBody)
{
    runCases({
        { "SameLanguageIsNoop", language("py"), { "code#1.py:|a", "p:" }, { "noop" } },
        { "LanguageOfWholeBlockOnly", language("js"),
            { "code#1.py:a", "code#1.py:|b", "code#2.py:c", "p:" },
            { "code#1.js:a", "code#1.js:|b", "code#2.py:c", "p:" } },
        { "NotInCodeIsNoop", language("js"), { "math#1:|$$", "p:" }, { "noop" } },
        { "BodyFromCrLfLines", body("one\r\ntwo"), { "p:x", "code#1.c:a|", "code#1.c:b", "p:" },
            { "p:x", "code#1.c:[one", "code#1.c:two", "p:]" } },
        { "TrailingLineFeedGivesEmptyLastLine", body("one\n"), { "code#1:|a", "p:" },
            { "code#1:[one", "code#1:", "p:]" } },
        { "LoneCarriageReturnBreaksTheLine", body("a\rb"), { "code#1:|x", "p:" },
            { "code#1:[a", "code#1:b", "p:]" } },
        { "BodyNotInCodeIsNoop", body("x"), { "p:|a", "p:" }, { "noop" } },
    });
}

} // namespace
} // namespace wendroft
