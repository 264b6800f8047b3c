/*
 * Compares an outline kept up to date edit by edit with one read from the whole text, which is
 * taken as the truth. A table first fixes what a whole read lists. The later tests adopt a
 * SourceOutline::scan and then pass each change of the text to edit; once isKnown is false, the
 * outline has to adopt a new scan before its items and blocks can be compared again. A reader may
 * also hold its own list and bring it forward with takeChange.
 */
#include "Navigation/SourceOutline.h"
#include "Navigation/SourceEditor.h"

#include <QRandomGenerator>

#include <algorithm>

#include <gtest/gtest.h>

#include <ostream>

namespace wendroft {

// Google Test finds this by argument-dependent lookup, which does not look into unnamed
// namespaces, so it stands in wendroft itself. An item prints as, for example, {2, "B", 9}.
inline void PrintTo(const OutlineItem& item, std::ostream* os)
{
    *os << "{" << item.level << ", \"" << item.title.toStdString() << "\", " << item.location
        << "}";
}

namespace {

struct OutlineCase
{
    const char* name;
    const char16_t* markdown;
    QList<OutlineItem> expected;
};

// Locations are offsets in UTF-16 units, and skipped lines count: in FrontMatterIsSkipped the
// front matter lines take 4, 9 and 4 units, so the heading is at 17. A \r\n pair ends one line but
// takes two units, which puts B at 5 in CarriageReturnsAreNoPartOfTitles, while a lone \r puts it
// at 4.
const QList<OutlineCase> kOutlineCases = {
    { "HeadingsInOrder", u"# A\ntext\n## B\n",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 9 } } },
    { "FrontMatterIsSkipped", u"---\ntitle: a\n---\n# Intro\n",
        { { 1, QStringLiteral("Intro"), 17 } } },
    { "DotsCloseFrontMatter", u"---\n# no\n...\n# Yes", { { 1, QStringLiteral("Yes"), 13 } } },
    { "UnclosedFrontMatterHidesEverything", u"---\ntitle: a\n# Intro\n", {} },
    { "DashesLaterAreNoFrontMatter", u"a\n---\n# B\n", { { 1, QStringLiteral("B"), 6 } } },
    { "HeadingInsideAFenceIsSkipped", u"```\n# A\n```\n## B\n",
        { { 2, QStringLiteral("B"), 12 } } },
    { "ShorterRunDoesNotCloseAFence", u"````\n```\n# A\n````\n# B",
        { { 1, QStringLiteral("B"), 18 } } },
    { "UnclosedFenceHidesTheRest", u"# A\n~~~\n# B\n", { { 1, QStringLiteral("A"), 0 } } },
    { "ClosingHashesAreDropped", u"### C ###", { { 3, QStringLiteral("C"), 0 } } },
    { "SetextHeadingsDoNotCount", u"Title\n=====\nSub\n---\n", {} },
    { "LoneHashIsAnEmptyHeading", u"#\n", { { 1, QString(), 0 } } },
    { "CarriageReturnsAreNoPartOfTitles", u"# A\r\n## B\r\n",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 5 } } },
    { "LoneCarriageReturnsEndLines", u"# A\r## B\r\r# C",
        { { 1, QStringLiteral("A"), 0 }, { 2, QStringLiteral("B"), 4 },
            { 1, QStringLiteral("C"), 10 } } },
    { "ParagraphSeparatorsEndLines", u"text\u2029## B", { { 2, QStringLiteral("B"), 5 } } },
    { "NoHeadings", u"plain\ntext", {} },
    { "EmptyText", u"", {} },
};

TEST(SourceOutline, AtxHeadingsOutsideFrontMatterAndFencesAreListed)
{
    for (const OutlineCase& c : kOutlineCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceEditor::outline(QString::fromUtf16(c.markdown)), c.expected);
    }
}

// What a reader that follows the headings makes of a change: the list it held before, changed.
void follow(QList<OutlineItem>& followed, const OutlineChange& change)
{
    // A failed assertion returns from this function alone; the calling test goes on with the list
    // unchanged.
    ASSERT_LE(change.first + change.removed, followed.size());
    followed.remove(change.first, change.removed);
    for (qsizetype i = 0; i < change.items.size(); ++i)
        followed.insert(change.first + i, change.items[i]);
    // The inserted items already have their locations in the changed text, so only those behind
    // them move by the shift.
    for (qsizetype i = change.first + change.items.size(); i < followed.size(); ++i)
        followed[i].location += change.shift;
}

// Applies an edit to both the text and the outline, as the editor does.
void replace(
    QString& text, SourceOutline& outline, int location, int oldLength, const QString& inserted)
{
    // The text has to change first: edit takes the text as it is after the replacement, and the
    // two lengths tell it what was replaced.
    text.replace(location, oldLength, inserted);
    outline.edit(text, location, oldLength, int(inserted.size()));
}

// Random edits, and a reader that takes the change now and then: both match a whole read.
TEST(SourceOutline, EditsKeepTheHeadingsAWholeReadFinds)
{
    QString text = QStringLiteral(
        "---\ntitle: t\n---\n# One\r\ntext\r\n```\n# not\n```\n## Two\n~~~~\nx\n\n~~~~\nend");
    SourceOutline outline;
    outline.adopt(SourceOutline::scan(text));
    QList<OutlineItem> followed = outline.items();
    outline.takeChange();
    const QStringList pieces { QStringLiteral("#"), QStringLiteral("# "), QStringLiteral("a"),
        QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral("```\n"),
        QStringLiteral("---\n"), QStringLiteral("\u2029"), QStringLiteral(" "),
        QStringLiteral("~~~\n"), QStringLiteral("## H\n") };
    // The fixed seed repeats the same edits on each run, so a failing step can be reproduced.
    QRandomGenerator random(70);
    int known = 0;
    int knownInBlocks = 0;
    int caret = 0;
    for (int step = 0; step < 4000; ++step) {
        // Mostly typing on where the last edit ended, now and then somewhere else.
        const int location = random.bounded(4) == 0 ? random.bounded(int(text.size()) + 1)
                                                    : std::min(caret, int(text.size()));
        // At most 5 units are replaced, cut to what lies behind the location, so the range stays
        // within the text; three times in four nothing is removed.
        const int oldLength = random.bounded(4) == 0
            ? std::min<int>(random.bounded(6), int(text.size()) - location)
            : 0;
        // Asked before the replacement, since location and the block bodies belong to the text as
        // it was.
        const bool inBlock = std::ranges::any_of(SourceOutline::scan(text).blocks,
            [&](const SourceOutline::Block& block) { return block.body.contains(location); });
        const QString& piece = pieces[random.bounded(pieces.size())];
        replace(text, outline, location, oldLength, piece);
        caret = location + int(piece.size());
        // Some edits change which lines a block covers, and then only a whole read helps. The
        // reader starts again from that list, and the pending change is dropped because the list
        // already holds it.
        if (!outline.isKnown()) {
            outline.adopt(SourceOutline::scan(text));
            followed = outline.items();
            outline.takeChange();
            continue;
        }
        ++known;
        knownInBlocks += inBlock ? 1 : 0;
        if (random.bounded(3) != 0)
            continue; // the headings are read now and then, as the panel does
        const SourceOutline::Scan whole = SourceOutline::scan(text);
        // Changes are taken at only some of the reads, so one change may have to cover several
        // edits.
        if (random.bounded(2) == 0) {
            follow(followed, outline.takeChange());
            ASSERT_EQ(followed, whole.items) << step << ": " << text.toStdString();
        }
        ASSERT_EQ(outline.items(), whole.items) << step << ": " << text.toStdString();
        ASSERT_EQ(outline.blocks(), whole.blocks) << step << ": " << text.toStdString();
    }
    // Edits away from fences and front matter, and inside their bodies, are followed in place.
    EXPECT_GT(known, 1000);
    // Without these two floors the loop would pass even if each edit made the outline give up, as
    // the comparisons would then be skipped.
    EXPECT_GT(knownInBlocks, 100);
}

// A run of keys at one place, then keys at another, before and after the first, inside a fence
// and in a heading: every heading and block after each lands where a whole read puts it.
TEST(SourceOutline, TypingAtOnePlaceThenAnotherKeepsEveryLocation)
{
    const QString start = QStringLiteral("# A\ntext\n```\ncode\n```\n# B\nmore\n~~~\nxy\n~~~\nend");
    const struct
    {
        const char* name;
        const char16_t* then; // where the second run goes: before this text
    } cases[] = {
        { "then in the code", u"ode\n" },
        { "then in a later heading", u"B\n" },
        { "then in a later fence", u"y\n" },
        { "then in an earlier heading", u"A\n" },
        { "then after the last line", u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = start;
        SourceOutline outline;
        outline.adopt(SourceOutline::scan(text));
        for (int key = 0; key < 20; ++key)
            replace(text, outline, int(text.indexOf(u"text")) + 2 + key, 0, QStringLiteral("k"));
        const QString then = QString::fromUtf16(c.then);
        // Looked up after the first run, so the place already counts the keys typed before it; an
        // empty string stands for the end of the text.
        const int second = then.isEmpty() ? int(text.size()) : int(text.indexOf(then));
        for (int key = 0; key < 5; ++key)
            replace(text, outline, second + key, 0, QStringLiteral("z"));
        ASSERT_TRUE(outline.isKnown());
        const SourceOutline::Scan whole = SourceOutline::scan(text);
        EXPECT_EQ(outline.blocks(), whole.blocks);
        EXPECT_EQ(outline.items(), whole.items);
    }
}

TEST(SourceOutline, AFenceOpenedOrClosedByAnEditNeedsAWholeRead)
{
    const QString text = QStringLiteral("---\nt: 1\n---\n# A\n```\ncode\n```\n# B\n");
    struct Case
    {
        const char* name;
        int location;
        int oldLength;
        QString inserted;
        bool known;
    };
    // The cases count from these two offsets. code is 21, so code - 8 is 13, where the line of
    // heading A starts; closing is 26, so closing + 7 is 33, just behind the B.
    const int code = int(text.indexOf(u"code"));
    const int closing = int(text.lastIndexOf(u"```"));
    // What decides is whether a line changes its part in a block. Tildes typed into the code stay
    // code, while four backticks close the fence of three. Taking one backtick from the closing
    // line leaves two, which close nothing.
    const QList<Case> cases {
        { "typing in a heading", code - 6, 0, QStringLiteral("x"), true },
        { "typing after the fence", closing + 7, 0, QStringLiteral("x"), true },
        { "opening a fence", code - 8, 0, QStringLiteral("~~~\n"), false },
        { "typing in the code", code + 2, 0, QStringLiteral("x"), true },
        { "a line of code", code + 4, 0, QStringLiteral("\n~~~ not the fence's\n"), true },
        { "closing the fence early", code + 4, 0, QStringLiteral("\n````\n"), false },
        { "typing in the opening line", code - 1, 0, QStringLiteral("x"), false },
        { "breaking the closing line", closing, 1, QString(), false },
        { "typing in the front matter", 6, 0, QStringLiteral("x"), true },
        { "closing the front matter early", 8, 0, QStringLiteral("\n..."), false },
        { "front matter typed at the start", 0, 0, QStringLiteral("---\n"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString edited = text;
        SourceOutline outline;
        outline.adopt(SourceOutline::scan(edited));
        replace(edited, outline, c.location, c.oldLength, c.inserted);
        EXPECT_EQ(outline.isKnown(), c.known);
        // Once the outline has given up, the flag is all there is to check.
        if (outline.isKnown()) {
            EXPECT_EQ(outline.items(), SourceEditor::outline(edited));
            EXPECT_EQ(outline.blocks(), SourceOutline::scan(edited).blocks);
        }
    }
}

} // namespace
} // namespace wendroft
