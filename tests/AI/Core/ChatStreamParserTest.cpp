/*
 * The tests drive the chat stream parser with whole, split and hand-written bodies, and compare
 * both what it reports on the way and what it returns at the end. The parse helpers feed the
 * pieces in order, gather the events through the parser's callback and then take the response or
 * error. The recorded stream serves as the reference for event order and for indifference to where
 * the network cuts the bytes. The short bodies pin single rules: the end marker, skipped lines,
 * errors, repeated figures and size limits.
 */
#include "AI/Core/ChatStreamParser.h"

#include "AI/Core/LLMTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace LLMEvents;

// Holds both outputs of one run. The events stay filled even when the response is an error, so a
// test can check what was reported before the failure.
struct Parsed
{
    QList<LLMEvent> events;
    std::expected<LLMResponse, LLMError> response;
};

// Parses a body delivered in the given pieces, as a network would.
Parsed parse(const QList<QByteArrayView>& pieces, ChatStreamLimits limits = {})
{
    Parsed parsed;
    // The callback writes into the local result by reference, so that result is declared before
    // the parser and outlives it.
    ChatStreamParser parser(
        [&parsed](const LLMEvent& event) { parsed.events.append(event); }, QString(), limits);
    for (const QByteArrayView piece : pieces) {
        const auto progress = parser.feed(piece);
        // A refused piece ends the run without finish(); its error becomes the response and later
        // pieces are not fed.
        if (!progress) {
            parsed.response = std::unexpected(progress.error());
            return parsed;
        }
        // The end marker stops the feeding, but finish() below still has to run, because it hands
        // over the response.
        if (*progress == ChatStreamParser::Progress::Done)
            break;
    }
    parsed.response = parser.finish();
    return parsed;
}

Parsed parse(const QByteArray& body)
{
    return parse(QList<QByteArrayView> { body });
}

const QByteArray& recordedStream()
{
    // Loaded on the first call and kept for the whole run, so the views that the split test cuts
    // from it stay valid.
    static const QByteArray stream
        = testing::goldenBytes(QStringLiteral("Core/stream/recorded.sse"));
    return stream;
}

TEST(ChatStreamParser, RecordedStreamGivesItsEventsAndAnswer)
{
    const Parsed parsed = parse(recordedStream());
    // The first tool event carries just "read_", while the finished call below is named
    // "read_file": the event is raised once, with the name as it stood then, and the response has
    // the joined name.
    const QList<LLMEvent> events {
        Reasoning { "The user wants" },
        Reasoning { " a shorter title." },
        Reasoning { "pla" },
        Reasoning { "n: read the file" },
        Text { "I'll read **notes.md** \u2014 " },
        Text { QStringLiteral("ünïcödé ✓ 😀.") },
        ToolCall { "read_" },
        ToolCall { "get_outline" },
    };
    EXPECT_EQ(parsed.events, events);
    // The assertion must come before the dereference below, since reading the value of a failed
    // result is undefined.
    ASSERT_TRUE(parsed.response) << parsed.response.error().text().toStdString();
    LLMResponse expected;
    expected.content = QStringLiteral("I'll read **notes.md** — ünïcödé ✓ 😀.");
    // The reasoning pieces are joined with nothing between them, which is why "title." runs
    // straight into "plan:".
    expected.reasoning = QStringLiteral("The user wants a shorter title.plan: read the file");
    expected.toolCalls = { { "call_a", "read_file", R"({"path":"notes.md"})" },
        { "call_b", "get_outline", "{}" } };
    expected.finishReason = QStringLiteral("tool_calls");
    expected.promptTokens = 1200;
    expected.completionTokens = 48;
    EXPECT_EQ(*parsed.response, expected);
}

TEST(ChatStreamParser, RecordedStreamSplitAtEveryByteGivesTheSameEvents)
{
    const QByteArray& stream = recordedStream();
    const Parsed whole = parse(stream);
    // Both ends are included, so the first and last rounds pass an empty piece. The cuts also fall
    // inside multi-byte characters such as "ü" and the emoji, where decoding each piece alone
    // would give wrong text.
    for (qsizetype at = 0; at <= stream.size(); ++at) {
        SCOPED_TRACE(at);
        const QByteArrayView view(stream);
        const Parsed split = parse({ view.first(at), view.sliced(at) });
        ASSERT_EQ(split.events, whole.events);
        ASSERT_EQ(split.response, whole.response);
    }
    QList<QByteArrayView> bytes;
    for (qsizetype at = 0; at < stream.size(); ++at)
        bytes.append(QByteArrayView(stream).sliced(at, 1));
    // One byte per piece makes the parser keep its state across every possible boundary in a
    // single run.
    const Parsed byteByByte = parse(bytes);
    EXPECT_EQ(byteByByte.events, whole.events);
    EXPECT_EQ(byteByByte.response, whole.response);
}

// The text goes into the JSON unescaped, so a quote or backslash in it would break the chunk.
QByteArray textChunk(const char* text)
{
    return QByteArray(R"({"choices":[{"delta":{"content":")") + text + R"("}}]})";
}

// The whole body arrives as one piece, so the parser itself must stop at the marker: "b" follows
// it in the same bytes and may appear only where the marker was not recognised.
TEST(ChatStreamParser, DoneEndsTheStreamOnlyInItsExactSpelling)
{
    struct Case
    {
        const char* name;
        QByteArray doneLine;
        QString content;
    };
    const Case cases[] = {
        { "WithBlank", "data: [DONE]", QStringLiteral("a") },
        { "WithoutBlank", "data:[DONE]", QStringLiteral("a") },
        { "TrailingBlanks", "data: [DONE] \t", QStringLiteral("a") },
        { "LowerCaseIsSkipped", "data: [done]", QStringLiteral("ab") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(
            "data: " + textChunk("a") + "\n" + c.doneLine + "\ndata: " + textChunk("b") + "\n");
        ASSERT_TRUE(parsed.response);
        EXPECT_EQ(parsed.response->content, c.content);
    }
}

TEST(ChatStreamParser, LinesThatCarryNoDataAreSkipped)
{
    // The three letters come from odd lines: "a" from a chunk whose error is a string instead of
    // an object, "b" from a chunk without the "data:" prefix, and "c" from a last line without a
    // newline, which has to be taken in by the end of finish().
    const Parsed parsed
        = parse(": keep-alive\n"
                "event: message\n"
                "id: 7\n"
                "data: not json\n"
                "data: [1,2]\n"
                R"(data: {"error":"just a string","choices":[{"delta":{"content":"a"}}]})"
                "\n"
                R"(data: {"choices":[]})"
                "\n"
                R"(data: {"choices":["x"]})"
                "\n"
            + textChunk("b")
            + "\n"
              "data:"
            + textChunk("c"));
    ASSERT_TRUE(parsed.response);
    EXPECT_EQ(parsed.response->content, QStringLiteral("abc"));
}

TEST(ChatStreamParser, ErrorObjectEndsTheAttemptWithOrWithoutPrefix)
{
    for (const QByteArray& line :
        { QByteArray(R"({"error":{"message":"Rate limit exceeded","code":429}})"),
            QByteArray(R"(data: {"error":{"message":"Rate limit exceeded"}})") }) {
        SCOPED_TRACE(line.toStdString());
        const Parsed parsed = parse("data: " + textChunk("a") + "\n" + line + "\n");
        // Only the message reaches the error: the first case also has a code, yet both must
        // compare equal to the same value.
        EXPECT_EQ(parsed.response,
            std::unexpected(LLMError::stream(QStringLiteral("Rate limit exceeded"))));
        EXPECT_EQ(parsed.events, (QList<LLMEvent> { Text { "a" } }));
    }
}

// A later value replaces an earlier one (1 becomes 10), but a null finish reason leaves "length"
// in place, and 2 followed by 2.5 ends as 2. When a delta has both reasoning keys, "reasoning" is
// used; "reasoning_content" counts when it stands alone.
TEST(ChatStreamParser, LastFiguresAndFinishReasonWin)
{
    const Parsed parsed = parse(
        R"(data: {"choices":[{"delta":{"reasoning_content":"r1"},"finish_reason":"length"}],"usage":{"prompt_tokens":1,"completion_tokens":2}})"
        "\n"
        R"(data: {"choices":[{"delta":{"reasoning":"r2","reasoning_content":"ignored"},"finish_reason":null}],"usage":{"prompt_tokens":10,"completion_tokens":2.5}})"
        "\n");
    ASSERT_TRUE(parsed.response);
    EXPECT_EQ(parsed.response->reasoning, QStringLiteral("r1r2"));
    EXPECT_EQ(parsed.response->finishReason, QStringLiteral("length"));
    EXPECT_EQ(parsed.response->promptTokens, 10);
    EXPECT_EQ(parsed.response->completionTokens, 2);
}

TEST(ChatStreamParser, OverlongLineOrStreamIsRefused)
{
    ChatStreamLimits limits;
    limits.maxLineBytes = 64;
    limits.maxTotalBytes = 256;
    // The line is 144 bytes without its newline: above the line limit of 64 but below the total of
    // 256, so only the line limit can refuse it. Its first 40 bytes alone are within both limits,
    // which tests that the length is carried over from piece to piece.
    const QByteArray longLine = "data: " + textChunk(QByteArray(100, 'x').constData()) + "\n";
    EXPECT_EQ(
        parse({ QByteArrayView(longLine).first(40), QByteArrayView(longLine).sliced(40) }, limits)
            .response,
        std::unexpected(LLMError::responseTooLarge()));
    EXPECT_EQ(parse({ longLine }, limits).response, std::unexpected(LLMError::responseTooLarge()));
    // Twenty comment lines of 10 bytes make 200 bytes, within the total. Fed twice they make 400,
    // so skipped lines count towards the total as well.
    QByteArray many;
    for (int i = 0; i < 20; ++i)
        many += ": comment\n";
    EXPECT_TRUE(parse({ many }, limits).response);
    EXPECT_EQ(
        parse({ many, many }, limits).response, std::unexpected(LLMError::responseTooLarge()));
}

} // namespace
} // namespace wendroft
