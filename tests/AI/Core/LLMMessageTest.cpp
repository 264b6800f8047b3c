/*
 * Checks the JSON object that LLMMessage::json returns for each role. A table pairs a message and
 * an includeContext flag with the expected JSON text, and one loop runs through it. The expected
 * text is parsed before the comparison, so key order and the line breaks inside the raw strings
 * have no effect on the result.
 */
#include "AI/Core/LLMMessage.h"

#include "AI/Core/LLMTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Role = LLMMessage::Role;
using testing::jsonObject;

TEST(LLMMessage, EachRoleHasItsWireForm)
{
    struct Case
    {
        const char* name;
        LLMMessage message;
        bool includeContext;
        QByteArray json;
    };
    // The arguments are a string that itself holds JSON. They must stay a string on the wire,
    // which is why the expected rows show them with escaped quotes rather than as a nested object.
    const LLMToolCall call { QStringLiteral("call_1"), QStringLiteral("read_file"),
        QStringLiteral(R"({"path":"a.md"})") };
    // Context goes before the user text with a blank line between, so "ctx" and "Hi" give
    // "ctx\n\nHi", but only if the flag is set and the context isn't empty. Empty assistant text
    // is sent as "" on its own and as null once there are tool calls. A tool message without an ID
    // still carries the tool_call_id key.
    const Case cases[] = {
        { "System", { Role::System, QStringLiteral("Be brief."), {}, {}, {} }, false,
            R"({"role":"system","content":"Be brief."})" },
        { "UserWithContext", { Role::User, QStringLiteral("Hi"), {}, {}, QStringLiteral("ctx") },
            true, R"({"role":"user","content":"ctx\n\nHi"})" },
        { "UserContextLeftOut", { Role::User, QStringLiteral("Hi"), {}, {}, QStringLiteral("ctx") },
            false, R"({"role":"user","content":"Hi"})" },
        { "UserEmptyContext", { Role::User, QStringLiteral("Hi"), {}, {}, QString() }, true,
            R"({"role":"user","content":"Hi"})" },
        { "AssistantText", { Role::Assistant, QStringLiteral("Done."), {}, {}, {} }, false,
            R"({"role":"assistant","content":"Done."})" },
        { "AssistantEmpty", { Role::Assistant, QString(), {}, {}, {} }, false,
            R"({"role":"assistant","content":""})" },
        { "AssistantOnlyCalls", { Role::Assistant, QString(), { call }, {}, {} }, false,
            R"({"role":"assistant","content":null,"tool_calls":[{"id":"call_1","type":"function",
             "function":{"name":"read_file","arguments":"{\"path\":\"a.md\"}"}}]})" },
        { "AssistantTextAndCalls",
            { Role::Assistant, QStringLiteral("Reading."), { call }, {}, {} }, false,
            R"({"role":"assistant","content":"Reading.","tool_calls":[{"id":"call_1",
             "type":"function","function":{"name":"read_file","arguments":"{\"path\":\"a.md\"}"}}]})" },
        { "AssistantContextNeverSent",
            { Role::Assistant, QStringLiteral("x"), {}, {}, QStringLiteral("ctx") }, true,
            R"({"role":"assistant","content":"x"})" },
        { "Tool", { Role::Tool, QStringLiteral("OK"), {}, QStringLiteral("call_1"), {} }, false,
            R"({"role":"tool","tool_call_id":"call_1","content":"OK"})" },
        { "ToolWithoutCallID", { Role::Tool, QStringLiteral("OK"), {}, {}, {} }, false,
            R"({"role":"tool","tool_call_id":"","content":"OK"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message.json(c.includeContext), jsonObject(c.json));
    }
}

} // namespace
} // namespace wendroft
