/*
 * Checks how streamed pieces of tool calls are joined into whole calls. A helper feeds the pieces
 * to one assembler in order, collects the names it announces on the way and takes the finished
 * calls at the end. The tables then compare both lists, because a name is announced while its call
 * is still growing.
 */
#include "AI/Core/ToolCallAssembler.h"

#include "AI/Core/LLMTestSupport.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

struct Assembled
{
    QStringList announced;
    QList<LLMToolCall> calls;
};

// Feeds each fragment (the JSON of one element of a delta's "tool_calls") in order.
Assembled assemble(const QList<QByteArray>& fragments)
{
    ToolCallAssembler assembler;
    Assembled result;
    for (const QByteArray& fragment : fragments) {
        // A name comes back only from the piece that first gives the call one; later pieces of the
        // same call return nothing.
        if (auto name = assembler.add(testing::jsonObject(fragment)))
            result.announced.append(*name);
    }
    // Must follow the last piece, since until then any call can still gain arguments or more of
    // its name.
    result.calls = assembler.finish();
    return result;
}

TEST(ToolCallAssembler, FragmentsJoinIntoWholeCalls)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> fragments;
        QList<LLMToolCall> calls;
        // In order of arrival, and with the name as far as it was known then, so it can differ
        // from the finished calls.
        QStringList announced;
    };
    // Finished calls are ordered by index, so index 0 comes first although index 1 arrived first.
    // A new id under a used index starts a new call, which keeps a, b and c apart. Without an
    // index the id finds the call: {"pa and th":1} join to {"path":1}. With neither, the piece
    // goes to the latest call, here b. "read_" and "file" are joined, but the full name sent again
    // isn't appended. An empty id neither replaces "a" nor starts another call.
    const Case cases[] = {
        { "ParallelCallsByIndex",
            { R"({"index":1,"id":"b","function":{"name":"get_outline","arguments":"{"}})",
                R"({"index":0,"id":"a","function":{"name":"read_file","arguments":"{\"path\""}})",
                R"({"index":1,"function":{"arguments":"}"}})",
                R"({"index":0,"function":{"arguments":":\"x\"}"}})" },
            { { "a", "read_file", R"({"path":"x"})" }, { "b", "get_outline", "{}" } },
            { "get_outline", "read_file" } },
        { "WholeCallsReusingIndexZero",
            { R"({"index":0,"id":"a","function":{"name":"read_file","arguments":"{}"}})",
                R"({"index":0,"id":"b","function":{"name":"list_files","arguments":"{}"}})",
                R"({"index":0,"id":"c","function":{"name":"get_outline","arguments":"{}"}})" },
            { { "a", "read_file", "{}" }, { "b", "list_files", "{}" },
                { "c", "get_outline", "{}" } },
            { "read_file", "list_files", "get_outline" } },
        { "FragmentsByIdWithoutIndex",
            { R"({"id":"a","function":{"name":"read_file","arguments":"{\"pa"}})",
                R"({"id":"b","function":{"name":"list_files","arguments":"{}"}})",
                R"({"id":"a","function":{"arguments":"th\":1}"}})" },
            { { "a", "read_file", R"({"path":1})" }, { "b", "list_files", "{}" } },
            { "read_file", "list_files" } },
        { "FragmentsWithNeitherJoinTheLastCall",
            { R"({"index":0,"id":"a","function":{"name":"read_file","arguments":""}})",
                R"({"index":1,"id":"b","function":{"name":"list_files","arguments":"{"}})",
                R"({"function":{"arguments":"}"}})" },
            { { "a", "read_file", "" }, { "b", "list_files", "{}" } },
            { "read_file", "list_files" } },
        { "NameInPiecesJoinedAndAnnouncedOnceWhenFirstKnown",
            { R"({"index":0,"id":"a","function":{"arguments":"{"}})",
                R"({"index":0,"function":{"name":"read_"}})",
                R"({"index":0,"function":{"name":"file","arguments":"}"}})",
                R"({"index":0,"function":{"name":"read_file"}})" },
            { { "a", "read_file", "{}" } }, { "read_" } },
        { "FirstIdWins",
            { R"({"index":0,"id":"a","function":{"name":"x"}})",
                R"({"index":0,"id":"","function":{}})",
                R"({"id":"a","function":{"arguments":"1"}})" },
            { { "a", "x", "1" } }, { "x" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Assembled result = assemble(c.fragments);
        EXPECT_EQ(result.calls, c.calls);
        EXPECT_EQ(result.announced, c.announced);
    }
}

TEST(ToolCallAssembler, NamelessCallIsDroppedAndMissingIdIsMadeUp)
{
    // The first call has an id and arguments but never a name, so nothing could be run for it.
    const Assembled result = assemble({
        R"({"index":0,"id":"a","function":{"arguments":"{}"}})",
        R"({"index":1,"function":{"name":"list_files","arguments":"{}"}})",
    });
    ASSERT_EQ(result.calls.size(), 1);
    EXPECT_EQ(result.calls[0].name, QStringLiteral("list_files"));
    // The made-up id counts the dropped call: this call is second.
    const QRegularExpression id(QStringLiteral("^call_1_(0|[1-9][0-9]{0,4})$"));
    // The number after "call_1_" is left open: one to five digits without a leading zero, so 0 to
    // 99999.
    EXPECT_TRUE(id.match(result.calls[0].id).hasMatch()) << result.calls[0].id.toStdString();
}

} // namespace
} // namespace wendroft
