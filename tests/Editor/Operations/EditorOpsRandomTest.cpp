/*
 * Runs long random sequences of editing operations and checks the document after every step.
 * randomOperation picks a position and an operation and returns its result; applied puts that
 * result into the text, restores the trailing paragraph and tests the block model. The text is
 * passed by reference through both, because some operations change it before their result is
 * applied. One test starts from a handwritten fixture; the other starts from a Markdown file and
 * also checks that the saved form reads back as the same blocks. A trail of the steps is carried
 * along so that a failure can be retraced.
 */
#include "Editor/Operations/EditorOpsInternal.h"
#include "Editor/Operations/InputRules.h"

#include "BlockModel/AttributeKeys.h"
#include "Markdown/MarkdownExporter.h"
#include "MarkdownOpsSupport.h"
#include "OpsTestSupport.h"
#include "Platform/Text/TextAttachment.h"
#include "ReadBack.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Holds a broad mix of block kinds, including nested items, empty paragraphs in an item and a
// quote, and an empty last code line, so random positions reach these edge cases. Repeated ids
// continue a container: the three lines starting with b#2 b#3 belong to one nested item.
const QStringList kFeatureFixture {
    "fm#1:title: x",
    "h1:Title",
    "p:Some text",
    "b#2 p:one",
    "b#2 p:second paragraph",
    "b#2 b#3 p:nested",
    "b#2 b#3 code#4:  code",
    "b#2 b#3 code#4:  more",
    "t#5 p:task",
    "x#6 p:done",
    "o#7 p:first",
    "o#8 p:",
    "q#9 p:quoted",
    "q#9 c#10 p:call",
    "q#9 p:",
    "hr:",
    "cell#11/0/0/2:A",
    "cell#11/0/1/2:B",
    "cell#11/1/0/2:1",
    "cell#11/1/1/2:2",
    "raw#12:<div>",
    "raw#12:</div>",
    "code#13:x",
    "code#13:",
    "h2:End",
    "p:",
};

// Freshly imported each time, as every paste is, so ids never repeat.
std::vector<EditorOps::Piece> pasted(int which)
{
    // The index is not checked, so callers must stay within these four fragments; operation 14
    // draws from 0 to 3.
    const QStringList fragments[] = { { "p:pasted" }, { "b#1 p:one", "b#2 p:two" },
        { "h2:T", "code#1:c", "p:tail" }, { "cell#1/0/0/1:A", "p:" } };
    return EditorOps::pieces({ opstest::build(fragments[which]).text });
}

// Backspace or Delete as the text system does them when an operation hands the key back.
AttributedString systemDelete(const AttributedString& text, int at)
{
    AttributedString changed = text;
    // Backspace in the first paragraph arrives here as -1, and Delete at the very end as the index
    // of the final line feed. Both leave the text unchanged, since the final line feed has to
    // stay.
    if (at >= 0 && at < text.length() - 1)
        changed.deleteCharacters(TextRange { at, 1 });
    return changed;
}

// A drop position as the block handle offers it: the start of a block group (or the text's end),
// in a chain that splits no container there.
EditorOps::DropSlot randomSlot(const EditorOps::Doc& doc, QRandomGenerator& random)
{
    int location = doc.length();
    // Seven draws in eight pick the start of a group. The position is drawn from the characters,
    // so the document must not be empty, and long blocks are chosen more often than short ones.
    if (random.bounded(8) != 0)
        location = EditorOps::groupRange(doc, doc.para(random.bounded(doc.length()))).location;
    QList<Container> before;
    QList<Container> after;
    if (location > 0)
        before = doc.para(location - 1).info->chain();
    if (location < doc.length())
        after = doc.para(location).info->chain();
    // Counts the containers that continue across the drop position, compared by id because two
    // neighbouring items can look alike.
    qsizetype common = 0;
    while (common < before.size() && common < after.size() && before[common].id == after[common].id)
        ++common;
    const QList<Container>& side = random.bounded(2) == 0 ? before : after;
    // The depth runs from the shared containers up to the full chain of the chosen side. With the
    // chain b2, b3 before and b2 after, one container is shared, so the slot has depth 1 or 2 on
    // the first side and 1 on the second. A smaller depth would cut through b2.
    return EditorOps::DropSlot { location,
        side.first(common + random.bounded(int(side.size() - common) + 1)) };
}

// A character typed as the text system inserts it, then the typing rule the view runs for it.
OpResult typeAndApplyRules(AttributedString& text, int caret, QRandomGenerator& random)
{
    const EditorOps::Doc before(text);
    // Return is tried on the text as it is; no character is inserted for it.
    if (random.bounded(4) == 0)
        return InputRules::blockOnReturn(before, caret).value_or(OpResult::noop());
    const Leaf& leaf = before.para(caret).info->leaf();
    // A divider takes no typed text, so this has to come before the insertion below.
    if (leaf.is<Leaf::Divider>())
        return OpResult::noop();
    static const QString typed[]
        = { " ", "*", "_", "`", "~", "=", ")", "$", ":", "#", "-", "1", ".", "x", "[", "]", ">" };
    const QString& ch = typed[random.bounded(int(std::size(typed)))];
    // Typed text takes the attributes before the caret, never an attachment.
    Attributes typing
        = text.attributes(caret > 0 && text.string().at(caret - 1) != u'\n' ? caret - 1 : caret);
    // The character before the caret is used as the source unless it is a line feed, which belongs
    // to the previous paragraph; then the character at the caret supplies the attributes.
    typing.remove(kAttachmentAttribute);
    text.replaceCharacters(TextRange { caret, 0 }, AttributedString(ch, typing));
    // The rules need a document made from the changed text, and the caret now stands one further,
    // behind the typed character.
    const EditorOps::Doc doc(text);
    const auto rule = ch == u" " ? InputRules::blockOnSpace(doc, caret + 1)
                                 : InputRules::inlineRule(doc, caret + 1, ch);
    // Even without a matching rule the typed character stays in the text, so a noop here still
    // leaves a change for the caller to check.
    return rule.value_or(OpResult::noop());
}

// One random operation on the text as the editing view would call it; keys handed back to the
// text system are carried out here.
using Avoid = bool (*)(const EditorOps::Doc&, int op, int caret, int length);

OpResult randomOperation(
    AttributedString& text, QRandomGenerator& random, QStringList& trail, Avoid avoid = nullptr)
{
    const EditorOps::Doc doc(text);
    // The text system never puts the caret or a selection's end inside a character.
    const auto boundary
        = [&text](int at) { return at > 0 && text.string().at(at).isLowSurrogate() ? at - 1 : at; };
    // The caret is drawn from 0 to length - 2, or is 0 if only the final line feed exists.
    const int caret = boundary(random.bounded(std::max(1, text.length() - 1)));
    // The selection spans at most 40 characters and ends no later than just before the final line
    // feed. In a text of length 100 with the caret at 70, the bound is min(40, 29) + 1, so the
    // length is 0 to 29 and the end at most 99. The end is moved to a character boundary first and
    // the caret subtracted afterwards.
    const int length
        = boundary(caret + random.bounded(std::min(40, text.length() - 1 - caret) + 1)) - caret;
    // These numbers are also used by touchesSource below, so an operation added or renumbered here
    // needs its kind settled there too.
    const int op = random.bounded(21);
    // Recorded before the operation runs and before `avoid` is asked, so skipped operations show
    // up in the trail as well.
    trail << QStringLiteral("op %1 at %2+%3").arg(op).arg(caret).arg(length);
    if (avoid && avoid(doc, op, caret, length))
        return OpResult::noop();
    const ParagraphEntry p = doc.para(caret);
    OpResult result = OpResult::noop();
    switch (op) {
    case 0:
        result = EditorOps::newline(doc, caret);
        break;
    case 1:
        // Works from the start of the caret's paragraph, wherever in it the caret fell. The
        // character the text system would remove is the line feed of the previous paragraph, hence
        // the - 1.
        result = EditorOps::backspaceAtStart(doc, p.content.location);
        if (result.kind() == OpResult::Kind::System)
            text = systemDelete(text, p.content.location - 1);
        break;
    case 2:
        result = EditorOps::deleteForwardAtEnd(doc, p.content.end());
        // The paragraph's content ends just before its line feed, so deleting the character at
        // that index joins it with the next paragraph.
        if (result.kind() == OpResult::Kind::System)
            text = systemDelete(text, p.content.end());
        break;
    case 3:
        result = EditorOps::deleteDivider(doc, caret);
        break;
    case 4:
        result = EditorOps::indent(doc, TextRange { caret, length });
        break;
    case 5:
        result = EditorOps::outdent(doc, TextRange { caret, length });
        break;
    case 6:
        result = EditorOps::toggleTask(doc, caret);
        break;
    case 7:
        result = EditorOps::exitInnermostContainer(doc, p);
        break;
    case 8:
    case 9:
        result = EditorOps::moveBlock(doc, TextRange { caret, length }, op == 9);
        break;
    case 10:
    case 11:
        if (const auto unit = EditorOps::blockUnit(doc, TextRange { caret, length })) {
            result = op == 10 ? EditorOps::duplicateBlock(doc, *unit)
                              : EditorOps::deleteBlock(doc, *unit);
        }
        break;
    case 12:
        result = EditorOps::deleteRange(doc, TextRange { caret, length });
        // The selection stops before the final line feed, so this plain deletion cannot remove it.
        if (result.kind() == OpResult::Kind::System)
            text.deleteCharacters(TextRange { caret, length });
        break;
    case 13:
        // The view joins lines pasted into a cell and refuses them on a divider.
        if (!p.info->leaf().is<Leaf::Cell>() && !p.info->leaf().is<Leaf::Divider>())
            result
                = EditorOps::insertLines(doc, caret, { QStringLiteral("x"), QStringLiteral("y") });
        break;
    case 14:
        result = EditorOps::insertPieces(doc, caret, pasted(random.bounded(4)));
        break;
    case 15: {
        const auto unit = EditorOps::blockUnit(doc, caret);
        // A random slot may be one the unit cannot go to, for instance inside itself. Only a slot
        // that passes validation is used; otherwise the result stays a noop.
        if (const auto slot = EditorOps::validated(doc, randomSlot(doc, random), *unit))
            result = EditorOps::moveUnit(doc, *unit, *slot);
        break;
    }
    case 16: {
        using EditorOps::Side;
        // The caret is not steered into a table first, so these operations are also called from
        // ordinary text.
        switch (random.bounded(6)) {
        case 0:
            result = EditorOps::tableAddColumn(
                doc, caret, random.bounded(2) ? Side::Left : Side::Right);
            break;
        case 1:
            result = EditorOps::tableDeleteRow(doc, caret);
            break;
        case 2:
            result = EditorOps::tableDeleteColumn(doc, caret);
            break;
        case 3:
            result = EditorOps::tableSetAlignment(doc, caret, ColumnAlign(random.bounded(4)));
            break;
        case 4:
            result = EditorOps::tableDelete(doc, caret);
            break;
        default:
            result = EditorOps::cellBelow(doc, caret);
            break;
        }
        break;
    }
    case 17:
        switch (random.bounded(5)) {
        case 0:
            result = EditorOps::insertCode(
                doc, caret, QStringLiteral("js"), { QStringLiteral("a"), QString() }, 1);
            break;
        case 1:
            result = EditorOps::insertMath(doc, caret);
            break;
        case 2:
            result
                = EditorOps::insertTable(doc, caret, 1 + random.bounded(3), 1 + random.bounded(3));
            break;
        case 3:
            result = EditorOps::setCodeLanguage(doc, caret, QStringLiteral("py"));
            break;
        default:
            // The body mixes two kinds of line ending and ends in one, to exercise how the
            // replacement is split into code lines.
            result = EditorOps::replaceCodeBody(doc, caret, QStringLiteral("x\r\ny\n"));
            break;
        }
        break;
    case 18:
        result = EditorOps::indentCode(doc, TextRange { caret, length },
            random.bounded(2) ? EditorOps::Indentation::Indent : EditorOps::Indentation::Outdent);
        break;
    case 19:
        result = typeAndApplyRules(text, caret, random);
        break;
    default: {
        // Draws every value from 0 up to Code, which relies on Code having the highest value; a
        // kind added after it would not be drawn. Headings and callouts are built separately
        // because they need a level from 1 to 6 or a callout kind.
        const auto kind = BlockTarget::Kind(random.bounded(int(BlockTarget::Kind::Code) + 1));
        const BlockTarget target = kind == BlockTarget::Kind::Heading
            ? BlockTarget::heading(1 + random.bounded(6))
            : kind == BlockTarget::Kind::Callout
            ? BlockTarget::callout(kAllCalloutKinds[random.bounded(5)])
            : BlockTarget::of(kind);
        result = EditorOps::convert(doc, TextRange { caret, length }, target);
        break;
    }
    }
    return result;
}

// Applies the result as the editor does, then checks the block model; false after a fault.
bool applied(AttributedString& text, const OpResult& result, const QStringList& trail)
{
    if (result.isEdit()) {
        // The length is worked out before the replacement so that a wrong selection is reported
        // without touching the text. Replacing 3 of 10 characters with 5 gives 12, so a selection
        // ending at 13 fails.
        const int newLength
            = text.length() - result.edit().range.length + result.edit().replacement.length();
        // The view keeps the selection off the final line feed; past the text is a fault.
        if (result.edit().selection.end() > newLength) {
            ADD_FAILURE() << "selection past the text after " << trail.join(u", ").toStdString();
            return false;
        }
        text.replaceCharacters(result.edit().range, result.edit().replacement);
    }
    // Has to run for results without an edit too, as the text may already have been changed
    // directly. It comes before the check because an operation may leave another block at the end.
    opstest::ensureTrailingParagraph(text);
    const QString violation = opstest::invariantViolation(text);
    if (!violation.isEmpty()) {
        ADD_FAILURE() << violation.toStdString() << "\nafter " << trail.join(u", ").toStdString()
                      << "\n"
                      << opstest::describe(text).join(u'\n').toStdString();
        // ADD_FAILURE records the fault but does not stop the test, so the callers rely on this
        // value to end the run.
        return false;
    }
    return true;
}

TEST(EditorOpsRandom, RandomOperationSequencesKeepTheBlockModel)
{
    // The fixed seed makes each run draw the same numbers, so a failure can be repeated.
    QRandomGenerator random(20261214);
    const AttributedString start = opstest::build(kFeatureFixture).text;
    // Checked up front so that a later violation can be blamed on an operation and not on the
    // fixture.
    ASSERT_EQ(opstest::invariantViolation(start), QString());
    for (int sequence = 0; sequence < 2000; ++sequence) {
        AttributedString text = start;
        QStringList trail;
        for (int step = 0; step < 12; ++step) {
            // randomOperation runs while the arguments are evaluated, so applied already sees the
            // text and trail it has changed.
            if (!applied(text, randomOperation(text, random, trail), trail))
                return;
        }
    }
}

QString featureMarkdown()
{
    // The folder with the test data comes from the environment, so the variable must be set before
    // the tests are run.
    QFile file(qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Markdown/feature.md"));
    // An ASSERT macro would not compile here, since it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// Skips text edits that touch a source and any operation that touches a link definition.
bool touchesSource(const EditorOps::Doc& doc, int op, int caret, int length)
{
    // These are case numbers of the switch in randomOperation: Return, Backspace, Delete, range
    // deletion, inserting lines or pieces, code indentation and typing. Every other number counts
    // as a change to blocks.
    static constexpr int kTextOps[] = { 0, 1, 2, 12, 13, 14, 18, 19 };
    const bool textOp = std::ranges::find(kTextOps, op) != std::end(kTextOps);
    return opstest::touchesSource(doc.text(), TextRange { caret, length },
        textOp ? opstest::Change::Text : opstest::Change::Blocks);
}

// What the editor saves must read back as the blocks the operations made, and the exporter's
// own form of both must be the same Markdown (looseness, markers and inline styles included).
TEST(EditorOpsRandom, RandomOperationsOnTheFeatureDocumentSaveAsTheSameBlocks)
{
    QRandomGenerator random(20261215);
    const opstest::MarkdownDocument start = opstest::importMarked(featureMarkdown());
    int compared = 0;
    for (int sequence = 0; sequence < 2000; ++sequence) {
        AttributedString text = start.text;
        QStringList trail;
        for (int step = 0; step < 12; ++step) {
            if (!applied(text, randomOperation(text, random, trail, touchesSource), trail))
                return;
        }
        // Judged once, on the final text of the sequence. The steps before it have still been
        // checked against the block model, but a text beyond the reader is not counted as
        // compared.
        if (opstest::beyondTheReader(text))
            continue;
        ++compared;
        // Exports the changed text with the metadata and baseline of the untouched import, as
        // these belong to the document the sequence started from.
        const QString saved
            = MarkdownExporter().exportMarkdown(text, start.meta, start.baseline, std::nullopt);
        if (const auto difference = opstest::readBackDifference(text, saved)) {
            ADD_FAILURE() << *difference << "\nafter " << trail.join(u", ").toStdString()
                          << "\nsaved:\n"
                          << saved.toStdString();
            return;
        }
    }
    // The exclusions must leave most sequences compared.
    EXPECT_GT(compared, 1500);
}

} // namespace
} // namespace wendroft
