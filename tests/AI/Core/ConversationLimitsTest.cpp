/*
 * These tests fix how a chat history is shrunk to 100,000 characters and how a transcript is cut
 * to 250 items and 600,000 bytes. Small builders make messages of exact length, so each case sits
 * on or just beside a limit. For the history the cases follow the steps from mildest to harshest:
 * old tool outputs are blanked, long old arguments are emptied, and whole old exchanges are
 * dropped. The exchange that starts at the last user message is kept as it is throughout.
 */
#include "AI/Core/ConversationLimits.h"

#include "AI/Core/AITestSupport.h"
#include "AI/Core/UnicodeText.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Role = LLMMessage::Role;

// The same emoji is also 25 bytes in UTF-8, so a count in the wrong unit shifts the totals of the
// tests that use it.
const QString kFamily = u"👨‍👩‍👧‍👦"_s; // one character of eleven UTF-16 units

LLMMessage user(const QString& text)
{
    return LLMMessage { Role::User, text, {}, std::nullopt, std::nullopt };
}

// The content is empty, so the arguments are all that such a message adds to the history size.
LLMMessage call(const QString& id, const QString& arguments)
{
    return LLMMessage { Role::Assistant, QString(), { { id, u"read_file"_s, arguments } },
        std::nullopt, std::nullopt };
}

// The id has to equal that of the call it answers; it is not counted in the size.
LLMMessage output(const QString& id, const QString& text)
{
    return LLMMessage { Role::Tool, text, {}, id, std::nullopt };
}

LLMMessage answer(const QString& text)
{
    return LLMMessage { Role::Assistant, text, {}, std::nullopt, std::nullopt };
}

// One QChar is one UTF-16 unit, so length and character count agree for the letters used here.
QString filler(qsizetype characters, QChar c = u'x')
{
    return QString(characters, c);
}

// Takes a copy, so that a test can compare the result with the untouched original.
QList<LLMMessage> compacted(QList<LLMMessage> history)
{
    ConversationLimits::compactHistory(history);
    return history;
}

TEST(ConversationLimits, OmissionNoteIsTheGoldenEightyCharacters)
{
    EXPECT_GOLDEN(ConversationLimits::omissionNote(), "Core/messages/HistoryOmissionNote.txt");
    // The sums in the tests below rely on this length: a blanked output still costs 80 characters.
    EXPECT_EQ(UnicodeText::characterCount(ConversationLimits::omissionNote()), 80);
}

TEST(ConversationLimits, CompactionBeginsOneCharacterAboveTheBudget)
{
    // Counted: content, context and arguments, in characters; not roles, names or ids.
    const auto history = [](qsizetype outputLength) {
        LLMMessage first = user(u"a"_s);
        first.context = kFamily + kFamily;
        return QList<LLMMessage> { first, call(u"call-1"_s, u"{}"_s),
            output(u"call-1"_s, filler(outputLength - 3) + kFamily + kFamily + kFamily),
            user(u"b"_s) };
    };
    // The sum is 1 for "a", 2 for the context, 2 for "{}", 99,994 for the output and 1 for "b",
    // which is exactly 100,000. Counting UTF-16 units would give 50 more and compact too early.
    const QList<LLMMessage> atBudget = history(99994);
    ASSERT_EQ(ConversationLimits::historySize(atBudget), 100000);
    EXPECT_EQ(compacted(atBudget), atBudget);

    const QList<LLMMessage> above = history(99995);
    ASSERT_EQ(ConversationLimits::historySize(above), 100001);
    QList<LLMMessage> expected = above;
    // One character too many costs the whole output: it is replaced by the note, not shortened.
    expected[2].content = ConversationLimits::omissionNote();
    EXPECT_EQ(compacted(above), expected);
}

TEST(ConversationLimits, OldToolOutputsAreBlankedFromTheOldestUntilTheHistoryFits)
{
    // The history has 150,718 characters. Blanking the first output leaves 110,798, still too
    // many; blanking the second leaves 70,878, so the work stops there.
    const QList<LLMMessage> history { user(u"first"_s), call(u"1"_s, u"{}"_s),
        output(u"1"_s, filler(40000)), call(u"2"_s, u"{}"_s), output(u"2"_s, filler(40000)),
        call(u"3"_s, filler(700)), output(u"3"_s, filler(40000)), answer(u"done"_s), user(u"now"_s),
        call(u"4"_s, u"{}"_s), output(u"4"_s, filler(30000)) };
    QList<LLMMessage> expected = history;
    expected[2].content = ConversationLimits::omissionNote();
    expected[4].content = ConversationLimits::omissionNote();
    // Within the budget after the second blanking: the third output and the long arguments
    // stay whole, and the current exchange is never touched.
    EXPECT_EQ(compacted(history), expected);
}

TEST(ConversationLimits, OldArgumentsOver600CharactersBecomeAnEmptyObject)
{
    // One call is a character above the limit for arguments and its neighbour is exactly on it, so
    // the two calls of one message must be judged separately.
    LLMMessage twoCalls = call(u"a"_s, filler(601));
    twoCalls.toolCalls.append({ u"b"_s, u"write_file"_s, filler(600) });
    // The total is 100,583. Emptying the 601 characters to "{}" saves 599 and gives 99,984, so no
    // exchange has to be dropped.
    const QList<LLMMessage> history { user(u"q"_s), twoCalls,
        output(u"a"_s, ConversationLimits::omissionNote()), output(u"b"_s, filler(300)),
        user(filler(98400)), call(u"c"_s, filler(601)) };
    ASSERT_GT(ConversationLimits::historySize(history), 100000);

    QList<LLMMessage> expected = history;
    expected[1].toolCalls[0].arguments = u"{}"_s;
    // The blanked output and the output of 300 characters stay as they are; the call keeps its
    // id and name, and the current exchange keeps its long arguments.
    const QList<LLMMessage> result = compacted(history);
    EXPECT_EQ(result, expected);
    EXPECT_LE(ConversationLimits::historySize(result), 100000);
}

TEST(ConversationLimits, OldestExchangesAreDroppedWholeUntilTheHistoryFits)
{
    // The total is 110,410 and the outputs of 200 characters are left alone, so only dropping
    // helps. The first exchange, its question, call, output and answer, takes 60,205 with it and
    // leaves 50,205.
    const QList<LLMMessage> history { user(filler(60000)), call(u"1"_s, u"{}"_s),
        output(u"1"_s, filler(200)), answer(u"one"_s), user(filler(30000)), call(u"2"_s, u"{}"_s),
        output(u"2"_s, filler(200)), answer(u"two"_s), user(filler(20000)) };
    EXPECT_EQ(compacted(history), history.sliced(4));

    // A current exchange that alone is above the budget is all that is left, unchanged.
    const QList<LLMMessage> huge { user(u"old"_s), answer(u"reply"_s), user(u"new"_s),
        call(u"3"_s, filler(5000)), output(u"3"_s, filler(120000)) };
    // What remains is 125,003 characters, still above the budget: the limit gives way before the
    // current exchange does.
    EXPECT_EQ(compacted(huge), huge.sliced(2));
}

TEST(ConversationLimits, HistoryWithoutAnOlderUserMessageIsNeverCompacted)
{
    // With a single user message everything from it on is the current exchange, so nothing is old
    // enough to shrink, even at 155,005 characters.
    const QList<LLMMessage> onlyFirst { user(u"q"_s), call(u"1"_s, filler(5000)),
        output(u"1"_s, filler(150000)), answer(u"done"_s) };
    EXPECT_EQ(compacted(onlyFirst), onlyFirst);

    // Without a user message there is no exchange to tell old from current, and the list stays
    // whole.
    const QList<LLMMessage> noUser { answer(filler(150000)) };
    EXPECT_EQ(compacted(noUser), noUser);
}

// Each text is the item's index, so a comparison shows which items were dropped and not just how
// many.
QList<ChatItem> notices(qsizetype count)
{
    QList<ChatItem> items;
    for (qsizetype i = 0; i < count; ++i) {
        ChatItem item(ChatItem::Kind::Notice);
        item.text = QString::number(i);
        items.append(item);
    }
    return items;
}

TEST(ConversationLimits, TranscriptKeepsAtMost250Items)
{
    QList<ChatItem> full = notices(250);
    const QList<ChatItem> before = full;
    // The return value says whether anything was removed; at exactly 250 items the list must come
    // back unchanged.
    EXPECT_FALSE(ConversationLimits::trimTranscript(full));
    EXPECT_EQ(full, before);

    QList<ChatItem> over = notices(251);
    // The surplus item is taken from the front, where the oldest one stands.
    const QList<ChatItem> newest = over.sliced(1);
    EXPECT_TRUE(ConversationLimits::trimTranscript(over));
    EXPECT_EQ(over, newest);
}

TEST(ConversationLimits, TranscriptWeighsTextAndReasoningInUtf8Bytes)
{
    // "é" takes two bytes and the family emoji 25; the items weigh exactly 600,000 bytes.
    ChatItem older(ChatItem::Kind::Assistant);
    // 149,975 letters of two bytes give 299,950, and two emoji add 50, so this item weighs 300,000
    // bytes, as much as the newest one.
    older.reasoning = filler(149975, u'é') + kFamily + kFamily;
    ChatItem newest(ChatItem::Kind::Assistant);
    newest.text = filler(200000);
    newest.reasoning = filler(100000);
    ChatItem oneByte(ChatItem::Kind::Notice);
    oneByte.text = u"!"_s;
    ChatItem tool(ChatItem::Kind::Tool); // weighs nothing: only text and reasoning count
    tool.detail = filler(1000);

    QList<ChatItem> exact { tool, older, newest };
    EXPECT_FALSE(ConversationLimits::trimTranscript(exact));
    EXPECT_EQ(exact.size(), 3);

    QList<ChatItem> over { tool, oneByte, older, newest };
    // One byte too many removes the one-byte notice. The tool item goes too although it weighs
    // nothing, because it is older and trimming leaves an unbroken run of the newest items.
    EXPECT_TRUE(ConversationLimits::trimTranscript(over));
    EXPECT_EQ(over, (QList<ChatItem> { older, newest }));
}

TEST(ConversationLimits, HeavyNewestItemStaysAlone)
{
    ChatItem heavy(ChatItem::Kind::Assistant);
    // The item is above the byte limit by itself, yet the newest item has to survive, so the
    // result is never emptied by weight.
    heavy.text = filler(600001);
    QList<ChatItem> items = notices(3);
    items.append(heavy);
    EXPECT_TRUE(ConversationLimits::trimTranscript(items));
    EXPECT_EQ(items, (QList<ChatItem> { heavy }));

    QList<ChatItem> empty;
    EXPECT_FALSE(ConversationLimits::trimTranscript(empty));
}

} // namespace
} // namespace wendroft
