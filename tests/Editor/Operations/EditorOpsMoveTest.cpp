/*
 * Checks how whole blocks are moved, duplicated, deleted and dropped, using small text fixtures
 * that spell out a document one paragraph per line. The table-driven tests hand each fixture to
 * opstest::run with a callback; the callback finds the unit at the caret, asks EditorOps for a
 * result, and the document described afterwards is compared with the expected lines.
 * Keyboard-style operations go through perform, while drops go through runDrops, which first
 * builds a slot and has it validated. Two tests call EditorOps directly, because unit ranges and
 * attributes of the replacement do not show in the described lines.
 */
#include "Editor/Operations/EditorOps.h"

#include "BlockModel/AttributeKeys.h"
#include "OpsTestSupport.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;

enum class Op { Up, Down, Duplicate, Delete };

// A line names its containers from the outside in, then the paragraph's own kind and text, with |
// marking the caret. Lines that repeat an id share that container or block. Expected ids count up
// in order of appearance, so after a swap the item that now stands first is b#1, whatever its id
// was in the input.
struct Case
{
    const char* name;
    Op op;
    QStringList input;
    QStringList expected;
};

OpResult perform(Op op, const EditorOps::Doc& doc, TextRange selection)
{
    // Moving takes the raw selection, whereas duplicating and deleting need the unit resolved
    // first. A selection without a unit becomes a noop, so the optional is not dereferenced when
    // empty.
    if (op == Op::Up || op == Op::Down)
        return EditorOps::moveBlock(doc, selection, op == Op::Down);
    const auto unit = EditorOps::blockUnit(doc, selection);
    if (!unit)
        return OpResult::noop();
    return op == Op::Duplicate ? EditorOps::duplicateBlock(doc, *unit)
                               : EditorOps::deleteBlock(doc, *unit);
}

void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList actual
            = run(c.input, [&c](const EditorOps::Doc& doc, TextRange selection) {
                  return perform(c.op, doc, selection);
              });
        // Joining the lines makes a failure print both documents whole instead of one differing
        // element.
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

TEST(EditorOpsMove, UnitsAreWholeItemsOrBlockGroups)
{
    // Each one-letter paragraph takes two characters with its line feed, so the lines start at 0,
    // 2, 4, 6, 8 and 10. The ranges below are location and length in these positions.
    const auto fixture
        = opstest::build({ "b#1 p:a", "b#1 p:b", "b#1 b#2 p:c", "code#3:x", "code#3:y", "p:" });
    const EditorOps::Doc doc(fixture.text);
    // A caret in the first paragraph of an item selects the whole item, nested content included:
    // a, b and c give three lines of two characters, hence { 0, 6 }.
    const auto item = EditorOps::blockUnit(doc, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->range, (TextRange { 0, 6 }));
    EXPECT_TRUE(item->parent.isEmpty());
    // From the item's second paragraph on, the unit is just that paragraph, and its parent chain
    // holds the one item around it.
    const auto second = EditorOps::blockUnit(doc, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->range, (TextRange { 2, 2 }));
    EXPECT_EQ(second->parent.size(), 1);
    // Position 8 is in the second code line, yet the unit starts at 6, because lines with the same
    // code id form one block.
    const auto code = EditorOps::blockUnit(doc, 8);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->range, (TextRange { 6, 4 }));
    // An empty document has no unit, so callers have to check the optional.
    EXPECT_FALSE(EditorOps::blockUnit(EditorOps::Doc(AttributedString()), 0));
}

TEST(EditorOpsMove, MovingSwapsWithTheSibling)
{
    // A block trades places with its whole neighbour: c jumps over both quoted lines at once.
    // Siblings count only within the same parent, so a nested item that is last in its parent
    // stays put even though a paragraph follows outside. The empty last paragraph is not a partner
    // for a swap either.
    runCases({
        { "DownBeforeTrailingParagraphIsNoop", Op::Down, { "p:a", "p:|b", "p:" }, { "noop" } },
        { "UpOnFirstIsNoop", Op::Up, { "p:|a", "p:" }, { "noop" } },
        { "UpSwapsWithWholeQuote", Op::Up, { "q#1 p:a", "q#1 p:b", "p:|c", "p:" },
            { "p:|c", "q#1 p:a", "q#1 p:b", "p:" } },
        { "DownSwapsItems", Op::Down, { "b#1 p:|a", "b#2 p:b", "p:" },
            { "b#1 p:b", "b#2 p:|a", "p:" } },
        { "LastNestedItemStaysInParent", Op::Down, { "b#1 p:a", "b#1 b#2 p:|b", "p:x", "p:" },
            { "noop" } },
        { "NestedItemSwapsWithParentParagraph", Op::Down,
            { "b#1 p:a", "b#1 b#2 p:|b", "b#1 p:c", "p:" },
            { "b#1 p:a", "b#1 p:c", "b#1 b#2 p:|b", "p:" } },
    });
}

TEST(EditorOpsMove, FrontMatterNeverMovesOrDuplicates)
{
    // The first case covers a neighbour of front matter: text directly below it must not move
    // above it, since front matter has to stay at the top.
    runCases({
        { "UpUnderFrontMatter", Op::Up, { "fm#1:a: b", "fm#1:c", "p:|text", "p:" }, { "noop" } },
        { "DownOnFrontMatter", Op::Down, { "fm#1:|a: b", "p:text", "p:" }, { "noop" } },
        { "Duplicate", Op::Duplicate, { "fm#1:|a: b", "p:text", "p:" }, { "noop" } },
    });
}

TEST(EditorOpsMove, DuplicateAndDelete)
{
    // A copy needs a fresh id for the copied block but keeps the ids of the containers around it:
    // the item in quote 1 becomes b#3 while q#1 stays. The caret goes to the copy. Deleting the
    // only block still leaves one empty paragraph to type in.
    runCases({
        { "TableGetsNewId", Op::Duplicate, { "cell#1/0/0/1:|A", "p:" },
            { "cell#1/0/0/1:A", "cell#2/0/0/1:|A", "p:" } },
        { "ItemInQuoteStaysInQuote", Op::Duplicate, { "q#1 b#2 p:|a", "p:" },
            { "q#1 b#2 p:a", "q#1 b#3 p:|a", "p:" } },
        { "LastBlockCaretToPrevious", Op::Delete, { "p:a", "p:|b" }, { "p:a|" } },
        { "OnlyBlockLeavesEmptyParagraph", Op::Delete, { "h1:|a" }, { "p:|" } },
    });
}

// The unit at the fixture's caret dropped at the start of paragraph `before` (or the text's end),
// in the chain of paragraph `parentFrom` cut to `depth` containers.
struct Drop
{
    const char* name;
    QStringList input;
    // An index equal to the number of paragraphs stands for the end of the text; with three
    // paragraphs, 3 gives doc.length().
    int before;
    int parentFrom;
    // Must not exceed the chain length of paragraph `parentFrom`, as it is passed to QList::first.
    // Zero means top level.
    int depth;
    QStringList expected;
};

void runDrops(std::initializer_list<Drop> drops)
{
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.name);
        const QStringList actual
            = run(d.input, [&d](const EditorOps::Doc& doc, TextRange selection) {
                  const auto paras = doc.paragraphs(TextRange { 0, doc.length() });
                  // The unit is dereferenced below without a check, so a fixture's caret has to
                  // stand where a unit exists.
                  const auto unit = EditorOps::blockUnit(doc, selection.location);
                  const int location = d.before < int(paras.size())
                      ? paras[std::size_t(d.before)].range.location
                      : doc.length();
                  const QList<Container> parent
                      = paras[std::size_t(d.parentFrom)].info->chain().first(d.depth);
                  // A refused slot is reported as noop, which lets refusals and pointless drops
                  // share one expected value.
                  const auto slot
                      = EditorOps::validated(doc, EditorOps::DropSlot { location, parent }, *unit);
                  return slot ? EditorOps::moveUnit(doc, *unit, *slot) : OpResult::noop();
              });
        EXPECT_EQ(actual.join(u'\n').toStdString(), d.expected.join(u'\n').toStdString());
    }
}

TEST(EditorOpsMove, DroppingUnits)
{
    // The numbers are before, parentFrom and depth. In ParagraphMovesDownIntoQuote, 2, 1, 1 means
    // in front of paragraph 2, inside the first container of paragraph 1, which is the quote. In
    // ItemBelowItsOwnLastChildRefused the same numbers name the dragged item itself as parent, so
    // the drop is refused.
    runDrops({
        { "OwnStartSameParent", { "p:a", "p:|b", "p:" }, 1, 1, 0, { "noop" } },
        { "OwnEndOtherParentReparentsInPlace", { "q#1 p:a", "p:|b", "p:" }, 2, 0, 1,
            { "q#1 p:a", "q#1 p:|b", "p:" } },
        { "ItemWithNestedContentMovesUp", { "p:a", "b#1 p:|x", "b#1 b#2 p:y", "p:" }, 0, 0, 0,
            { "b#1 p:|x", "b#1 b#2 p:y", "p:a", "p:" } },
        { "ParagraphMovesDownIntoQuote", { "p:|a", "q#1 p:b", "p:" }, 2, 1, 1,
            { "q#1 p:b", "q#1 p:|a", "p:" } },
        { "EndOfTextLandsBeforeTrailingParagraph", { "p:|a", "p:b", "p:" }, 3, 0, 0,
            { "p:b", "p:|a", "p:" } },
        { "TrailingParagraphItselfRefused", { "p:a", "p:|" }, 2, 0, 0, { "noop" } },
        { "AlreadyBeforeTrailingParagraphRefused", { "p:a", "p:|b", "p:" }, 3, 0, 0, { "noop" } },
        { "BeforeFrontMatterRefused", { "fm#1:a", "fm#1:b", "p:x", "p:|y", "p:" }, 0, 0, 0,
            { "noop" } },
        { "IntoFrontMatterRefused", { "fm#1:a", "fm#1:b", "p:x", "p:|y", "p:" }, 1, 0, 0,
            { "noop" } },
        { "RightAfterFrontMatterAccepted", { "fm#1:a", "fm#1:b", "p:x", "p:|y", "p:" }, 2, 0, 0,
            { "fm#1:a", "fm#1:b", "p:|y", "p:x", "p:" } },
        { "FrontMatterCannotBeDragged", { "fm#1:|a", "p:x", "p:" }, 2, 0, 0, { "noop" } },
        { "ItemBelowItsOwnLastChildRefused", { "b#1 p:|x", "b#1 b#2 p:y", "p:" }, 2, 1, 1,
            { "noop" } },
        { "BulletAdoptsNeighbourListStyle", { "b#1 p:|x", "p:y", "b#2*~ p:z", "p:" }, 2, 0, 0,
            { "p:y", "b#1*~ p:|x", "b#2*~ p:z", "p:" } },
        { "BulletBesideOrderedListKeepsItsMarker", { "b#1+ p:|x", "p:y", "o#2@3 p:z", "p:" }, 2, 0,
            0, { "p:y", "b#1+ p:|x", "o#2@3 p:z", "p:" } },
        { "ItemIntoQuotedListAdoptsInnerList", { "o#1 p:|x", "q#2 o#3)@4 p:z", "p:" }, 1, 1, 1,
            { "q#1 o#2)@4 p:|x", "q#1 o#3)@4 p:z", "p:" } },
    });
}

TEST(EditorOpsMove, ReparentingDropsTheSourceRecord)
{
    auto fixture = opstest::build({ "q#1 p:a", "p:b", "p:" });
    // Marks the whole text, so a missing attribute in a replacement can only come from the
    // operation.
    fixture.text.addAttribute(
        kOriginAttribute, AttributeValue(7), TextRange { 0, fixture.text.length() });
    const EditorOps::Doc doc(fixture.text);
    const auto unit = EditorOps::blockUnit(doc, 2);
    const QList<Container> quote = doc.para(0).info->chain();
    // Position 2 is where b already starts; only the parent changes, from top level to the quote.
    const OpResult reparented = EditorOps::moveUnit(doc, *unit, EditorOps::DropSlot { 2, quote });
    ASSERT_TRUE(reparented.isEdit());
    EXPECT_FALSE(reparented.edit().replacement.attribute(kOriginAttribute, 0));
    // The first result was not applied, so this call still works on the original text. It moves b
    // in front of the quote with its parent chain still empty.
    const OpResult moved = EditorOps::moveUnit(doc, *unit, EditorOps::DropSlot { 0, {} });
    ASSERT_TRUE(moved.isEdit());
    EXPECT_TRUE(moved.edit().replacement.attribute(kOriginAttribute, 0))
        << "same parent keeps the record";
}

} // namespace
} // namespace wendroft
