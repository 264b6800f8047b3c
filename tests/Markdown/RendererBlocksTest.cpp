/*
 * Checks the exact Markdown written for whole blocks: code fences, headings, lists, quotes,
 * callouts, tables and the empty lines between them. Most tests describe a document to
 * ModelBuilder one paragraph at a time, pass its text through render and compare the result with
 * expected lines. A block's place comes from its leaf and its chain of containers, outermost
 * first. Paragraphs that share a container or leaf number belong to the same item, quote, fence or
 * table, so changing a number in a test changes the structure under test. Line-start escaping and
 * display width are checked directly on Renderer.
 */
#include "Markdown/Renderer.h"

#include "ModelBuilder.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace test;
using Node = Renderer::Node;

// Top-level nodes are joined here with one empty line between them, not by renderNodes. An empty
// line between two top-level blocks in an expected text therefore comes from this helper, while
// those inside lists and quotes come from the renderer.
QString render(const AttributedString& text)
{
    const Renderer renderer(text);
    QStringList blocks;
    for (const Node& node : renderer.topLevel())
        blocks << renderer.renderNode(node).join(u'\n');
    return blocks.join(QStringLiteral("\n\n"));
}

// Puts no newline after the last line, and an empty string stands for an empty line: { "a", "",
// "b" } gives "a\n\nb". The literals are read as UTF-8.
QString lines(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* line : list)
        out << QString::fromUtf8(line);
    return out.join(u'\n');
}

// The fence is one backtick longer than the longest run in the code, and at least three: a run of
// two keeps three, three gives four, five gives six. A shorter fence could be closed by the code
// itself. Tildes take over when the info string holds a backtick, which CommonMark forbids after a
// backtick fence.
TEST(RendererBlocks, CodeFenceOutgrowsEveryBacktickRunInside)
{
    struct Case
    {
        const char* name;
        QString info;
        QStringList code;
        QString expected;
    };
    const Case cases[] = {
        { "Plain", QStringLiteral("js"), { QStringLiteral("a") }, lines({ "```js", "a", "```" }) },
        { "ThreeBackticksInside", {}, { QStringLiteral("x ``` y") },
            lines({ "````", "x ``` y", "````" }) },
        { "FiveBackticksInside", {}, { QStringLiteral("`````") },
            lines({ "``````", "`````", "``````" }) },
        { "TwoBackticksKeepThree", {}, { QStringLiteral("``") }, lines({ "```", "``", "```" }) },
        { "BacktickInInfoUsesTildes", QStringLiteral("a`b"), { QStringLiteral("x") },
            lines({ "~~~a`b", "x", "~~~" }) },
        { "OneEmptyLineStays", {}, { QString() }, lines({ "```", "", "```" }) },
        { "TwoEmptyLinesStay", {}, { QString(), QString() }, lines({ "```", "", "", "```" }) },
        { "HardBreakBecomesSpace", {}, { QStringLiteral("a\u2028b") },
            lines({ "```", "a b", "```" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBuilder b;
        // Each code line is a paragraph of its own, and the shared leaf number 1 makes them one
        // fence. That is why two empty paragraphs give two empty lines between the fences.
        for (const QString& line : c.code)
            b.para(line, block(Leaf::Code { 1, c.info }));
        EXPECT_EQ(render(b.text()), c.expected);
    }
}

// Raw text skips both escaping and trimming: the asterisks get no backslash and the second line
// keeps its indent. As both paragraphs share leaf number 1, they form one node and no empty line
// comes between them.
TEST(RendererBlocks, RawLinesAreWrittenAsTheyStand)
{
    const auto raw = block(Leaf::Raw { 1, RawKind::Html });
    ModelBuilder b;
    b.para(QStringLiteral("<div>*x*"), raw).para(QStringLiteral("  </div>"), raw);
    EXPECT_EQ(render(b.text()), lines({ "<div>*x*", "  </div>" }));
}

// Heading levels are clamped to 1 to 6, and a heading's hard break becomes a space because it must
// fit on one line. Closing hashes are escaped when a space comes before them, since a parser would
// drop them: "# A #" reads as "A". In "C#" no space does, so the hash stays. For text that is only
// "##", the space after the marker counts.
TEST(RendererBlocks, LeavesWriteHeadingsParagraphsAndDividers)
{
    struct Case
    {
        const char* name;
        Leaf leaf;
        QString text;
        QString expected;
    };
    // After a hard break the next line is again a line start, so "# b" needs its own escape. In a
    // footnote definition the further line is indented by two spaces to keep it in the definition.
    // Ordinary white space alone writes nothing, but no-break spaces are content and come out as
    // entities.
    const Case cases[] = {
        { "LevelZeroClampsToOne", Leaf::Heading { 0 }, QStringLiteral("A"), QStringLiteral("# A") },
        { "LevelNineClampsToSix", Leaf::Heading { 9 }, QStringLiteral("A"),
            QStringLiteral("###### A") },
        { "EmptyHeadingIsMarkerAlone", Leaf::Heading { 2 }, QString(), QStringLiteral("##") },
        { "HeadingTrimsSpaces", Leaf::Heading { 1 }, QStringLiteral("  A\t"),
            QStringLiteral("# A") },
        { "TrailingHashAfterSpaceEscaped", Leaf::Heading { 1 }, QStringLiteral("A #"),
            QStringLiteral("# A \\#") },
        { "HashEndingAWordStays", Leaf::Heading { 1 }, QStringLiteral("C#"),
            QStringLiteral("# C#") },
        { "HeadingOfHashesOnly", Leaf::Heading { 1 }, QStringLiteral("##"),
            QStringLiteral("# \\##") },
        { "HeadingHardBreakIsSpace", Leaf::Heading { 1 }, QStringLiteral("a\u2028b"),
            QStringLiteral("# a b") },
        { "SpacesWriteNothing", Leaf::Paragraph {}, QStringLiteral("  \t "), QString() },
        { "NoBreakSpacesWriteEntities", Leaf::Paragraph {}, QStringLiteral("\u00a0\u00a0"),
            QStringLiteral("&nbsp;&nbsp;") },
        { "HardBreakSplitsLines", Leaf::Paragraph {}, QStringLiteral("a\u2028# b"),
            lines({ "a\\", "\\# b" }) },
        { "FootnoteDefinitionIndentsItsFurtherLines", Leaf::Paragraph {},
            QStringLiteral("[^n]: a\u2028b"), lines({ "[^n]: a\\", "  b" }) },
        { "Divider", Leaf::Divider {}, QStringLiteral("\uFFFC"), QStringLiteral("---") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(ModelBuilder().para(c.text, block(c.leaf)).text()), c.expected);
    }
}

// Escapes are added just where the line would open a block. Seven hashes make no heading and ten
// digits no list marker, as CommonMark stops at six and nine, so both stay. For a number the
// backslash goes before the dot or parenthesis, because a backslash before a digit would show as
// text. A box counts only if a space or the line's end follows.
TEST(RendererBlocks, LineStartsThatWouldOpenABlockAreEscaped)
{
    struct Case
    {
        const char* line;
        bool continuation;
        const char* expected;
    };
    // "===" is tried with both values of the flag: it underlines a heading only beneath a
    // paragraph line, so it is escaped as a continuation and left alone otherwise.
    const Case cases[] = {
        { "# a", false, "\\# a" },
        { "#", false, "\\#" },
        { "#a", false, "#a" },
        { "####### a", false, "####### a" },
        { "> a", false, "\\> a" },
        { "- a", false, "\\- a" },
        { "-a", false, "-a" },
        { "+", false, "\\+" },
        { "--", false, "\\--" },
        { "- - -", false, "\\- - -" },
        { "-- x", false, "-- x" },
        { "===", false, "===" },
        { "===", true, "\\===" },
        { "$$", false, "\\$$" },
        { "$5", false, "$5" },
        { "[ ] a", false, "\\[ ] a" },
        { "[x]", false, "\\[x]" },
        { "[X] b", false, "\\[X] b" },
        { "[x]b", false, "[x]b" },
        { "1. a", false, "1\\. a" },
        { "123456789)", false, "123456789\\)" },
        { "1234567890. a", false, "1234567890. a" },
        { "3.5", false, "3.5" },
        { "", false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Renderer::escapeLineStart(QString::fromUtf8(c.line), c.continuation),
            QString::fromUtf8(c.expected));
    }
}

// The first argument tells the items apart and the second is the list's start, repeated on each
// item. The written number is the start plus the item's position: 3, 4, 5. Continuation lines are
// indented by the width of the marker, three columns for "3) " and four for "10. ", or they would
// not line up with the item's text.
TEST(RendererBlocks, ListsNumberFromStartAndIndentContinuations)
{
    ModelBuilder b;
    for (int i = 0; i < 3; ++i)
        b.para(QStringLiteral("a\u2028b"), block(Leaf::Paragraph {}, { ordered(i + 1, 3, u')') }));
    EXPECT_EQ(render(b.text()), lines({ "3) a\\", "   b", "4) a\\", "   b", "5) a\\", "   b" }));

    ModelBuilder ten;
    for (int i = 0; i < 10; ++i)
        ten.para(QStringLiteral("a\u2028b"), block(Leaf::Paragraph {}, { ordered(i + 1) }));
    // Each item takes two lines, so the nine before the tenth fill indexes 0 to 17 and "10."
    // stands at 18.
    const QStringList out = render(ten.text()).split(u'\n');
    EXPECT_EQ(out[18], QStringLiteral("10. a\\"));
    EXPECT_EQ(out[19], QStringLiteral("    b"));
}

// An empty item loses the space after its marker, but an empty task keeps the one after its box,
// because GFM wants white space there. The last argument of task picks the marker: '+' gives a
// bullet, '.' a number with the box after it.
TEST(RendererBlocks, ListItemPrefixesFollowTheirKind)
{
    struct Case
    {
        const char* name;
        Container item;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        { "AsteriskKept", bullet(1, u'*'), QStringLiteral("a"), QStringLiteral("* a") },
        { "EmptyBulletTrimmed", bullet(1), QString(), QStringLiteral("-") },
        { "EmptyOrderedTrimmed", ordered(1, 4), QString(), QStringLiteral("4.") },
        { "EmptyTaskKeepsSpace", task(1, false), QString(), QStringLiteral("- [ ] ") },
        { "CheckedTask", task(1, true, u'+'), QStringLiteral("a"), QStringLiteral("+ [x] a") },
        { "OrderedTaskKeepsItsNumber", task(1, false, u'.'), QStringLiteral("a"),
            QStringLiteral("1. [ ] a") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(render(ModelBuilder().para(c.text, block(Leaf::Paragraph {}, { c.item })).text()),
            c.expected);
    }
}

// Lists are grouped as they will be written, so that what is written as one list is one list.
TEST(RendererBlocks, ListsAreGroupedByTheMarkerTheyAreWrittenWith)
{
    struct Case
    {
        const char* name;
        std::vector<Container> items;
        QString expected;
    };
    // The written marker decides, not the stored one. A bullet that carries ')' is written with a
    // dash and so joins the dash list without an empty line. An asterisk starts a new list in
    // CommonMark, hence the gap. Numbering runs on across plain items and tasks: 3, then 4.
    const Case cases[] = {
        { "TasksOfAnOrderedListKeepItsNumbers", { task(1, true, u')'), task(2, false, u')') },
            lines({ "1) [x] a", "2) [ ] a" }) },
        { "OrderedItemsAndTasksStayOneList", { ordered(1, 3, u'.'), task(2, false, u'.') },
            lines({ "3. a", "4. [ ] a" }) },
        { "BulletFromAnOrderedListJoinsTheDashList", { bullet(1), bullet(2, u')') },
            lines({ "- a", "- a" }) },
        { "OtherBulletsStayApart", { bullet(1), bullet(2, u'*') }, lines({ "- a", "", "* a" }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBuilder b;
        for (const Container& item : c.items)
            b.para(QStringLiteral("a"), block(Leaf::Paragraph {}, { item }));
        EXPECT_EQ(render(b.text()), c.expected);
    }
}

// "- [ ] - one" would be a task whose text is "- one": the box goes on a line of its own.
TEST(RendererBlocks, TaskBoxBeforeABlockOtherThanAParagraphStandsAlone)
{
    // What follows the box line is indented by two columns, the width of "- " alone. The box is
    // text of the item and does not count towards the indent.
    const Container item = task(1, false);
    ModelBuilder list;
    list.para(QStringLiteral("one"), block(Leaf::Paragraph {}, { item, bullet(2) }));
    EXPECT_EQ(render(list.text()), lines({ "- [ ] ", "  - one" }));

    // The item's first paragraph is empty here, yet the result has the same shape as without one:
    // the box line, then the quote beneath it.
    ModelBuilder quoted;
    quoted.para(QString(), block(Leaf::Paragraph {}, { task(3, true) }));
    quoted.para(QStringLiteral("q"), block(Leaf::Paragraph {}, { task(3, true), quote(4) }));
    EXPECT_EQ(render(quoted.text()), lines({ "- [x] ", "  > q" }));

    ModelBuilder code;
    code.para(QStringLiteral("c"), block(Leaf::Code { 5, QString() }, { item }));
    EXPECT_EQ(render(code.text()), lines({ "- [ ] ", "  ```", "  c", "  ```" }));
}

// A blank line would split a math block inside an item into two paragraphs.
TEST(RendererBlocks, MathInsideAContainerWritesNoBlankLines)
{
    // The four lines are paragraphs of one raw leaf, number 7, so just the container chain differs
    // between the three calls below. The empty second line disappears in a list item and in a
    // quote, and stays at top level.
    const auto math = [](const QList<Container>& chain) {
        ModelBuilder b;
        for (const char* line : { "$$", "", "x", "$$" })
            b.para(QString::fromUtf8(line), block(Leaf::Raw { 7, RawKind::Math }, chain));
        return render(b.text());
    };
    EXPECT_EQ(math({ bullet(1) }), lines({ "- $$", "  x", "  $$" }));
    EXPECT_EQ(math({ quote(2) }), lines({ "> $$", "> x", "> $$" }));
    EXPECT_EQ(math({}), lines({ "$$", "", "x", "$$" }));
}

TEST(RendererBlocks, DividerInADashItemStaysInTheList)
{
    const auto divider = [](Container item) {
        return render(ModelBuilder().para(QString(), block(Leaf::Divider {}, { item })).text());
    };
    // "- ---" would be a thematic break of its own.
    EXPECT_EQ(divider(bullet(1)), QStringLiteral("- ***"));
    // A thematic break needs one and the same character throughout, so a plus before the dashes
    // leaves a list item with a divider in it.
    EXPECT_EQ(divider(bullet(1, u'+')), QStringLiteral("+ ---"));
}

// GFM reads a box only at the start of a paragraph, so "- [ ] ## Title" would show the hashes as
// text. The first heading therefore gives up its marker and follows the box as plain text. The
// second starts a line of its own and keeps "###", indented into the item.
TEST(RendererBlocks, TaskItemOpenedByAHeadingWritesItsTextOnThePrefixLine)
{
    const Container item = task(1, false);
    ModelBuilder b;
    b.para(QStringLiteral("Title"), block(Leaf::Heading { 2 }, { item }));
    b.para(QStringLiteral("Sub"), block(Leaf::Heading { 3 }, { item }));
    EXPECT_EQ(render(b.text()), lines({ "- [ ] Title", "  ### Sub" }));
}

// A list stays tight as long as its blocks can follow each other without merging. A fence may
// interrupt a paragraph, so "p" and the code need no empty line.
TEST(RendererBlocks, LoosenessDecidesBlankLinesInLists)
{
    const Container a = bullet(1);
    const Container b2 = bullet(2);
    const auto code = block(Leaf::Code { 3, QString() }, { a });
    ModelBuilder tight;
    tight.para(QStringLiteral("p"), block(Leaf::Paragraph {}, { a }))
        .para(QStringLiteral("x"), code);
    tight.para(QStringLiteral("q"), block(Leaf::Paragraph {}, { b2 }));
    EXPECT_EQ(render(tight.text()), lines({ "- p", "  ```", "  x", "  ```", "- q" }));

    // Without an empty line "p1" and "p2" would run together as one paragraph. That gap makes the
    // whole list loose, so an empty line also comes before the next item, "- q".
    ModelBuilder loose;
    loose.para(QStringLiteral("p1"), block(Leaf::Paragraph {}, { a }));
    loose.para(QStringLiteral("p2"), block(Leaf::Paragraph {}, { a }));
    loose.para(QStringLiteral("q"), block(Leaf::Paragraph {}, { b2 }));
    EXPECT_EQ(render(loose.text()), lines({ "- p1", "", "  p2", "", "- q" }));

    // An empty paragraph between two has no content and does not make the list loose.
    ModelBuilder skipped;
    skipped.para(QStringLiteral("h"), block(Leaf::Heading { 2 }, { a }));
    skipped.para(QString(), block(Leaf::Paragraph {}, { a }));
    skipped.para(QStringLiteral("p"), block(Leaf::Paragraph {}, { a }));
    EXPECT_EQ(render(skipped.text()), lines({ "- ## h", "  p" }));

    // An ordered list that does not start at 1 cannot interrupt a paragraph.
    ModelBuilder nested;
    const Container inner = ordered(5, 2);
    nested.para(QStringLiteral("p"), block(Leaf::Paragraph {}, { a }));
    nested.para(QStringLiteral("n"), block(Leaf::Paragraph {}, { a, inner }));
    EXPECT_EQ(render(nested.text()), lines({ "- p", "", "  2. n" }));

    // Nor can an empty item: "-" under a paragraph line would underline it as a heading.
    ModelBuilder empty;
    empty.para(QStringLiteral("p"), block(Leaf::Paragraph {}, { a }));
    empty.para(QString(), block(Leaf::Paragraph {}, { a, bullet(6) }));
    // Only the step from paragraph to nested list needs the gap: this item follows the empty one
    // directly, in the same list.
    empty.para(QStringLiteral("n"), block(Leaf::Paragraph {}, { a, bullet(7) }));
    EXPECT_EQ(render(empty.text()), lines({ "- p", "", "  -", "  - n" }));
}

// An empty line inside a quote is written as a bare ">", since a truly empty line would end the
// quote.
TEST(RendererBlocks, QuotesAndCalloutsPrefixTheirChildren)
{
    const Container q = quote(1);
    ModelBuilder emptyQuote;
    emptyQuote.para(QString(), block(Leaf::Paragraph {}, { q }));
    EXPECT_EQ(render(emptyQuote.text()), QStringLiteral(">"));

    ModelBuilder twoParagraphs;
    twoParagraphs.para(QStringLiteral("a"), block(Leaf::Paragraph {}, { q }));
    twoParagraphs.para(QStringLiteral("b"), block(Leaf::Paragraph {}, { q }));
    EXPECT_EQ(render(twoParagraphs.text()), lines({ "> a", ">", "> b" }));

    // A list or heading is set off from the callout marker by a bare ">", while a paragraph
    // follows on the very next line.
    const Container note = callout(2, CalloutKind::Warning);
    ModelBuilder listFirst;
    listFirst.para(QStringLiteral("x"), block(Leaf::Paragraph {}, { note, bullet(3) }));
    EXPECT_EQ(render(listFirst.text()), lines({ "> [!WARNING]", ">", "> - x" }));

    // The empty first paragraph is skipped, so "y" counts as the opening one and gets no
    // separator.
    ModelBuilder paragraphFirst;
    paragraphFirst.para(QString(), block(Leaf::Paragraph {}, { note }));
    paragraphFirst.para(QStringLiteral("y"), block(Leaf::Paragraph {}, { note }));
    EXPECT_EQ(render(paragraphFirst.text()), lines({ "> [!WARNING]", "> y" }));

    ModelBuilder headingFirst;
    headingFirst.para(
        QStringLiteral("T"), block(Leaf::Heading { 3 }, { callout(4, CalloutKind::Tip) }));
    EXPECT_EQ(render(headingFirst.text()), lines({ "> [!TIP]", ">", "> ### T" }));

    // A lone space is no content either, which leaves just the marker line.
    ModelBuilder empty;
    empty.para(QStringLiteral(" "), block(Leaf::Paragraph {}, { callout(5, CalloutKind::Note) }));
    EXPECT_EQ(render(empty.text()), QStringLiteral("> [!NOTE]"));
}

// Columns are measured after escaping and in display width. The two Chinese characters take four
// columns and set the first width to 4. "x|y" becomes four characters once its pipe is escaped and
// is padded to the 5 of "Right".
TEST(RendererBlocks, TablesArePaddedToTheirWidestCell)
{
    const auto cell = [](int row, int col, ColumnAlign align = ColumnAlign::None, int cols = 2) {
        return block(Leaf::Cell { 7, row, col, cols, align });
    };
    ModelBuilder b;
    b.para(QStringLiteral("a"), cell(0, 0, ColumnAlign::Center));
    b.para(QStringLiteral("Right"), cell(0, 1, ColumnAlign::Right));
    b.para(QStringLiteral("\u4e2d\u6587"), cell(1, 0));
    b.para(QStringLiteral("x|y"), cell(1, 1));
    // Row 2 has no paragraph for column 0; that cell is filled with spaces so the row keeps its
    // two columns.
    b.para(QStringLiteral("z"), cell(2, 1));
    EXPECT_EQ(render(b.text()),
        lines({ "| a    | Right |", "| :--: | ----: |", "| \u4e2d\u6587 | x\\|y  |",
            "|      | z     |" }));

    // A column is at least three wide, the room ":-:" needs. The alignment comes from the header
    // cell: Left on the row below does not change the centred delimiter.
    ModelBuilder narrow;
    narrow.para(QStringLiteral("a"), cell(0, 0, ColumnAlign::Center, 1));
    narrow.para(QStringLiteral("b"), cell(1, 0, ColumnAlign::Left, 1));
    EXPECT_EQ(render(narrow.text()), lines({ "| a   |", "| :-: |", "| b   |" }));
}

// The count is neither code units nor code points: "e" with a combining accent is two code units
// but one column, and a thumb with a skin tone is two code points but only two columns.
TEST(RendererBlocks, DisplayWidthCountsWideCharactersTwice)
{
    EXPECT_EQ(Renderer::displayWidth(u"abc"), 3);
    EXPECT_EQ(Renderer::displayWidth(u"\u4e2d\u6587"), 4);
    EXPECT_EQ(Renderer::displayWidth(u"\U0001F600"), 2);
    EXPECT_EQ(Renderer::displayWidth(u"e\u0301"), 1);
    EXPECT_EQ(Renderer::displayWidth(u"\U0001F44D\U0001F3FD"), 2);
}

// Calls renderNodes itself, because render would add its own separators. The second argument asks
// for tight spacing: the heading then loses its empty line, but "p" and "q" keep theirs or they
// would merge. The paragraph of spaces writes nothing and adds no second gap.
TEST(RendererBlocks, SiblingsAreSeparatedByOneEmptyLineOutsideTightItems)
{
    ModelBuilder b;
    b.para(QStringLiteral("H"), block(Leaf::Heading { 1 }));
    b.para(QStringLiteral("p"));
    b.para(QStringLiteral("   "));
    b.para(QStringLiteral("q"));
    const Renderer renderer(b.text());
    EXPECT_EQ(renderer.renderNodes(renderer.topLevel(), false).join(u'\n'),
        lines({ "# H", "", "p", "", "q" }));
    EXPECT_EQ(renderer.renderNodes(renderer.topLevel(), true).join(u'\n'),
        lines({ "# H", "p", "", "q" }));
}

} // namespace
} // namespace wendroft
