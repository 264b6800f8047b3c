/*
 * Drives an undo manager over a text storage and checks the text, selection, step count and action
 * names that undo and redo bring back. Every recorded change has three parts in fixed order:
 * willChange with the range and the selection before, the edit of the storage itself, then
 * didChange with the selection after. A small helper wraps that order for plain replacements, and
 * tests that change attributes or make random edits spell it out themselves. An edit made straight
 * on the storage, without those calls, leaves no step.
 */
#include "Platform/Text/UndoManager.h"

#include "Platform/Text/TextStorage.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {
namespace {

const QString kKey = QStringLiteral("k");

// A storage with its history, changed through the recording path as the text view changes it.
struct History
{
    // The starting text is 12 characters long: "hello" at 0 to 4, "world" at 6 to 10 and the
    // newline at 11. It is set without the recorder, so a new history has nothing to undo.
    History() { storage.setAttributedString(AttributedString(QStringLiteral("hello world\n"))); }

    // One change through the recording path, as the text view makes it.
    void replace(
        TextRange range, const QString& text, UndoCoalescing coalescing = UndoCoalescing::None)
    {
        // Both selections are carets worked out from the range: before at its start, after at the
        // end of the inserted text. Inserting "a" at 5 gives 5 and then 6.
        const TextSelection before = TextSelection::caret(range.location);
        // willChange is given only the range, not the old characters, so it has to run while the
        // storage still holds them.
        undo.willChange(range, before, coalescing);
        storage.replaceCharacters(range, text);
        undo.didChange(TextSelection::caret(range.location + int(text.size())));
    }
    void type(const QString& text, int at)
    {
        // One recorded change per character, each starting where the last one ended, as keystrokes
        // do: "abc" at 5 is inserted at 5, 6 and 7. Coalescing depends on that adjacency.
        for (int i = 0; i < text.size(); ++i)
            replace({ at + i, 0 }, text.mid(i, 1), UndoCoalescing::Typing);
    }

    TextStorage storage;
    // Must stay below the storage it is built from: members are constructed in order of
    // declaration and destroyed in reverse.
    UndoManager undo { storage };
};

// Inherits the helper so that a test body can call replace(), type() and undo directly on a fresh
// history.
class UndoManagerTest : public ::testing::Test, public History
{
};

TEST_F(UndoManagerTest, TypingIsOneStepThatUndoesToTheTextAndSelectionBefore)
{
    // Keeps what the manager reports, so the test can check the restored selection as well as the
    // text.
    struct Target : UndoTarget
    {
        void willApplyUndo() override { ++calls; }
        void didApplyUndo(const TextSelection& selection) override { restored = selection; }
        int calls = 0;
        TextSelection restored;
    } target;
    undo.setTarget(&target);

    type(QStringLiteral("abc"), 5);
    EXPECT_EQ(storage.string(), QStringLiteral("helloabc world\n"));
    // Three insertions count as one step because they are all Typing and adjoin each other.
    EXPECT_EQ(undo.undoCount(), 1);

    undo.undo();
    EXPECT_EQ(storage.string(), QStringLiteral("hello world\n"));
    EXPECT_EQ(target.calls, 1);
    // The caret before the first keystroke of the run, 5, and not the one before the last, 7.
    EXPECT_EQ(target.restored, TextSelection::caret(5));

    undo.redo();
    EXPECT_EQ(storage.string(), QStringLiteral("helloabc world\n"));
    // Redo gives the caret after the last keystroke: 5 + 3 = 8.
    EXPECT_EQ(target.restored, TextSelection::caret(8));
}

TEST_F(UndoManagerTest, CoalescingBreaksOnRequestOnJumpsAndOnAnotherKindOfChange)
{
    // One edit sequence for a fresh history, with the number of undo steps it must leave and the
    // text it must produce.
    struct Case
    {
        const char* name;
        std::function<void(History&)> run;
        int steps;
        const char* text;
    };
    const Case cases[] = {
        { "TypingRun", [](History& t) { t.type(QStringLiteral("ab"), 0); }, 1, "abhello world\n" },
        { "ExplicitBreak",
            [](History& t) {
                t.type(QStringLiteral("a"), 0);
                // The "b" goes in at 1, right behind the "a", so without this call the two would
                // be one run.
                t.undo.breakCoalescing();
                t.type(QStringLiteral("b"), 1);
            },
            2, "abhello world\n" },
        { "CaretJump",
            [](History& t) {
                t.type(QStringLiteral("a"), 0);
                // The caret stood at 1 after the "a". Inserting at 5 in "ahello world" lands
                // between the second "l" and the "o", and the gap starts a new step.
                t.type(QStringLiteral("b"), 5);
            },
            2, "ahellbo world\n" },
        { "BackspaceRun",
            [](History& t) {
                // Removes the characters at 4, 3 and 2, each just before the last one removed,
                // which leaves "he world".
                for (int at = 4; at >= 2; --at)
                    t.replace({ at, 1 }, {}, UndoCoalescing::DeleteBackward);
            },
            1, "he world\n" },
        { "ForwardDeleteRun",
            [](History& t) {
                // The location stays 0 because the text behind moves up after each deletion: "h",
                // "e" and "l" go in turn.
                for (int i = 0; i < 3; ++i)
                    t.replace({ 0, 1 }, {}, UndoCoalescing::DeleteForward);
            },
            1, "lo world\n" },
        { "TypingThenBackspace",
            [](History& t) {
                t.type(QStringLiteral("ab"), 0);
                // Removes the "b" just typed. The place adjoins the run, so it is the different
                // kind of change that starts the second step.
                t.replace({ 1, 1 }, {}, UndoCoalescing::DeleteBackward);
            },
            2, "ahello world\n" },
        { "CommandBetweenTyping",
            [](History& t) {
                t.type(QStringLiteral("a"), 0);
                // Replaces "hello" with "H" under the default None, which joins neither the typing
                // before it nor the typing after it: three steps in all.
                t.replace({ 1, 5 }, QStringLiteral("H"));
                t.type(QStringLiteral("b"), 2);
            },
            3, "aHb world\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A history of its own for each case, so that steps and text do not carry over from the
        // one before.
        History t;
        c.run(t);
        EXPECT_EQ(t.storage.string(), QString::fromUtf8(c.text));
        EXPECT_EQ(t.undo.undoCount(), c.steps);
        // Undoing to the bottom shows that a merged step still holds the way back for each change
        // in it.
        while (t.undo.canUndo())
            t.undo.undo();
        EXPECT_EQ(t.storage.string(), QStringLiteral("hello world\n"));
    }
}

TEST_F(UndoManagerTest, NamedGroupsNestAndEmptyGroupsLeaveNoStep)
{
    undo.beginGroup(QStringLiteral("ai.undo.edit"));
    replace({ 0, 5 }, QStringLiteral("HELLO"));
    // A group opened inside another adds to the outer step: both replacements count as one, and
    // the outer name is the one reported.
    undo.beginGroup(QStringLiteral("inner"));
    replace({ 6, 5 }, QStringLiteral("there"));
    undo.endGroup();
    undo.endGroup();
    // Had this pair left a step, the count below would be 2 and the name "empty".
    undo.beginGroup(QStringLiteral("empty"));
    undo.endGroup();

    EXPECT_EQ(undo.undoCount(), 1);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("ai.undo.edit"));
    undo.undo();
    EXPECT_EQ(storage.string(), QStringLiteral("hello world\n"));
    // The name goes with the step when it moves from undo to redo.
    EXPECT_EQ(undo.redoActionName(), QStringLiteral("ai.undo.edit"));
}

// State beside the text follows its group: the registered action runs on undo after the text,
// and the inverse it registers runs on redo.
TEST_F(UndoManagerTest, RegisteredActionsGoBackAndForthWithTheirGroup)
{
    QString state = QStringLiteral("before");
    QString textSeen;
    // Each call registers its own inverse before it overwrites the value. As the inverse is again
    // a call of setState, running it on undo registers the action that redo needs. The old value
    // is copied into the capture because state changes on the next line, and textSeen notes what
    // the storage held at that moment.
    std::function<void(const QString&)> setState = [&](const QString& value) {
        undo.registerUndo([&setState, previous = state] { setState(previous); });
        state = value;
        textSeen = storage.string();
    };
    undo.beginGroup(QStringLiteral("edit"));
    replace({ 0, 5 }, QStringLiteral("HELLO"));
    // Called while the group is open, so the action belongs to the same step as the text change.
    setState(QStringLiteral("after"));
    undo.endGroup();

    undo.undo();
    EXPECT_EQ(state, QStringLiteral("before"));
    EXPECT_EQ(textSeen, QStringLiteral("hello world\n")) << "the action runs after the text";
    undo.redo();
    EXPECT_EQ(state, QStringLiteral("after"));
    EXPECT_EQ(storage.string(), QStringLiteral("HELLO world\n"));
    // A second undo works only if redo registered the inverse anew. That nothing is left
    // afterwards shows the action made no step of its own.
    undo.undo();
    EXPECT_EQ(state, QStringLiteral("before"));
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(UndoManagerTest, DisabledRegistrationAndUnrecordedRestylingLeaveNoStep)
{
    undo.disableRegistration();
    // The helper still calls willChange and didChange, but with registration off they record
    // nothing. 12 is the end of the text.
    replace({ 12, 0 }, QStringLiteral("\n"));
    undo.enableRegistration();
    storage.addAttribute(kKey, 7, { 0, 5 }); // a restyle: never passes through the recorder

    EXPECT_FALSE(undo.canUndo());
    // The added newline shows that the edit did take place, so the missing step is not for want of
    // a change.
    EXPECT_EQ(storage.string(), QStringLiteral("hello world\n\n"));
}

TEST_F(UndoManagerTest, AttributeOnlyChangeUndoesAndRedoes)
{
    const TextSelection selection { 0, 5 };
    // The same attribute call as in a restyle, but between willChange and didChange, which is what
    // makes it a step.
    undo.willChange({ 0, 5 }, selection);
    storage.addAttribute(kKey, 1, { 0, 5 });
    undo.didChange(selection);

    undo.undo();
    // Index 2 lies inside the changed range. Before the change it had no value for the key, so
    // undo must remove the attribute, not merely reset it.
    EXPECT_FALSE(storage.text().attribute(kKey, 2).has_value());
    undo.redo();
    EXPECT_EQ(storage.text().attribute(kKey, 2), AttributeValue(1));
    EXPECT_EQ(storage.string(), QStringLiteral("hello world\n"));
}

TEST_F(UndoManagerTest, OldestStepsGoBeyondTheLevelLimit)
{
    EXPECT_EQ(undo.levelsOfUndo(), 500);
    // Starts from empty text, so that each "x" left at the end stands for one insertion that could
    // not be undone.
    storage.setAttributedString(AttributedString());
    // 501 separate steps are one more than the limit holds.
    for (int i = 0; i < 501; ++i) {
        replace({ i, 0 }, QStringLiteral("x"));
        undo.breakCoalescing();
    }
    EXPECT_EQ(undo.undoCount(), 500);
    while (undo.canUndo())
        undo.undo();
    // The first insertion was the step dropped, so its "x" stays: 501 - 500 = 1.
    EXPECT_EQ(storage.string(), QStringLiteral("x"));
}

TEST_F(UndoManagerTest, NewChangeAfterUndoDropsRedo)
{
    replace({ 0, 0 }, QStringLiteral("a"));
    undo.undo();
    // Without a redo step here, the last check would pass with nothing to drop.
    ASSERT_TRUE(undo.canRedo());
    replace({ 0, 0 }, QStringLiteral("b"));
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(UndoManagerTest, ChangesMadeWhileUndoingAreNotRecorded)
{
    // Edits the text from inside the undo callback, through the same recording path as a user's
    // change.
    struct Target : UndoTarget
    {
        explicit Target(History& test)
            : t(test)
        { }
        void willApplyUndo() override { }
        void didApplyUndo(const TextSelection&) override
        {
            t.replace(
                { t.storage.length(), 0 }, QStringLiteral("\n")); // the trailing-paragraph rule
        }
        History& t;
    } target(*this);
    replace({ 0, 5 }, QStringLiteral("bye"));
    undo.setTarget(&target);
    undo.undo();
    // Recording the added newline would leave a step to undo and, as a new change, drop the redo
    // step.
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
}

// Random edits, typing runs and attribute changes: undoing everything restores text and
// attributes exactly, and redoing everything reproduces the final text.
TEST_F(UndoManagerTest, UndoAllRestoresAndRedoAllReproducesRandomHistories)
{
    // The fixed seed makes a failing round repeatable with the same standard library;
    // uniform_int_distribution may map the numbers differently in another.
    std::mt19937 random(20261214);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TextStorage text;
        AttributedString start(QStringLiteral("The quick brown fox\njumps over\n"));
        // Covers "quick " with an attribute from the start, so undo has existing values to bring
        // back and not only new ones to remove.
        start.addAttribute(kKey, 3, { 4, 6 });
        text.setAttributedString(start);
        UndoManager history(text);
        for (int step = 0; step < 40; ++step) {
            const int length = text.length();
            // The position may equal the length, which means the very end. The span is cut to what
            // remains, so with length 30 and position 28 it is at most 2; it may also be 0.
            const int at = std::uniform_int_distribution(0, length)(random);
            const int span = std::uniform_int_distribution(0, std::min(4, length - at))(random);
            const TextRange range { at, span };
            const int kind = std::uniform_int_distribution(0, 3)(random);
            const auto coalescing = kind == 0 ? UndoCoalescing::Typing : UndoCoalescing::None;
            // The range announced must be the one edited below. Typing inserts and replaces
            // nothing, so it announces an empty range and ignores the span.
            history.willChange(
                kind == 0 ? TextRange { at, 0 } : range, TextSelection::caret(at), coalescing);
            if (kind == 0)
                text.replaceCharacters({ at, 0 }, QStringLiteral("t"));
            else if (kind == 1)
                text.addAttribute(kKey, step, range);
            else if (kind == 2)
                text.replaceCharacters(
                    range, AttributedString(QStringLiteral("new"), { { kKey, step } }));
            else
                text.deleteCharacters(range);
            history.didChange(TextSelection::caret(at));
        }
        // Taken before the undo loop changes the storage, as the state that redo must reach again.
        const AttributedString finalText = text.text();
        while (history.canUndo())
            history.undo();
        EXPECT_EQ(text.text(), start);
        while (history.canRedo())
            history.redo();
        EXPECT_EQ(text.text(), finalText);
    }
}

} // namespace
} // namespace wendroft
