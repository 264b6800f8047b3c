/*
 * Checks how settings, a conversation and a tool list become one HTTP request, and that a refused
 * base URL yields an error instead. The tests share the same fixture builders and vary the base
 * URL or the tools. Building returns either a request or an error, so the success cases assert the
 * result before reading through it. Bodies are compared as parsed JSON, headers as plain text.
 */
#include "AI/Core/ChatRequest.h"

#include "AI/Core/LLMTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Role = LLMMessage::Role;
using testing::jsonObject;

AISettings settingsFor(const QString& baseURL)
{
    return { baseURL, QStringLiteral("openrouter/free"), QStringLiteral("sk-or-test-key"), true };
}

// A short conversation: the earlier user message has a context that must not be sent.
QList<LLMMessage> conversation()
{
    // The id call_7 ties the assistant's tool call to the Tool message that answers it, so both
    // must change together.
    return {
        { Role::System, QStringLiteral("You are a writing assistant."), {}, {}, {} },
        { Role::User, QStringLiteral("Shorten the intro."), {}, {}, QStringLiteral("Old context") },
        { Role::Assistant, QString(),
            { { QStringLiteral("call_7"), QStringLiteral("read_file"),
                QStringLiteral(R"({"path":"notes.md"})") } },
            {}, {} },
        { Role::Tool, QStringLiteral("1| # Notes"), {}, QStringLiteral("call_7"), {} },
        { Role::Assistant, QStringLiteral("Done."), {}, {}, {} },
        { Role::User, QStringLiteral("Now the title too."), {}, {},
            QStringLiteral("Current document: notes.md") },
    };
}

// The tools come from the golden body itself, so the full comparison holds as long as they pass
// through unchanged. A missing key would give an empty array.
QJsonArray tools()
{
    return jsonObject(testing::goldenBytes(QStringLiteral("Core/request/openrouter-body.json")))
        .value(QStringLiteral("tools"))
        .toArray();
}

// Joins the headers in list order, each ending in a newline, so a change of order fails the golden
// comparison too.
QByteArray headerLines(const ChatRequest& request)
{
    QByteArray lines;
    for (const auto& [name, value] : request.headers)
        lines += name + ": " + value + '\n';
    return lines;
}

TEST(ChatRequest, DefaultServiceRequestMatchesTheGoldenBodyAndHeaders)
{
    // The base URL ends in a slash here, and the expected address still has a single one before
    // chat/completions.
    const auto request = ChatRequest::make(
        settingsFor(QStringLiteral("https://openrouter.ai/api/v1/")), conversation(), tools());
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url, QUrl(QStringLiteral("https://openrouter.ai/api/v1/chat/completions")));
    EXPECT_EQ(jsonObject(request->body),
        jsonObject(testing::goldenBytes(QStringLiteral("Core/request/openrouter-body.json"))));
    // Comparing parsed objects ignores whitespace, so compactness needs its own check. A line
    // break inside a JSON string is escaped, so a raw one could come from formatting alone.
    EXPECT_FALSE(request->body.contains('\n')) << "the body is compact JSON";
    EXPECT_EQ(headerLines(*request),
        testing::goldenBytes(QStringLiteral("Core/request/openrouter-headers.txt")));
}

TEST(ChatRequest, ProviderRoutingAndIdentityOnlyWhereTheHostNamesTheDefaultService)
{
    struct Case
    {
        const char* name;
        QString baseURL;
        bool identified;
    };
    const Case cases[] = {
        { "LocalServer", QStringLiteral("http://127.0.0.1:8080/v1"), false },
        { "OtherService", QStringLiteral("https://api.example.com/v1"), false },
        { "HostContainingTheDefaultName", QStringLiteral("https://eu.openrouter.ai.example/v1"),
            true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = ChatRequest::make(settingsFor(c.baseURL), conversation(), tools());
        ASSERT_TRUE(request);
        EXPECT_EQ(jsonObject(request->body).contains(QStringLiteral("provider")), c.identified);
        // An identified host gets two headers more than the three the others get.
        EXPECT_EQ(request->headers.size(), c.identified ? 5 : 3);
    }
}

TEST(ChatRequest, EmptyToolListSendsNeitherToolsNorChoice)
{
    const auto request = ChatRequest::make(
        settingsFor(QStringLiteral("https://api.example.com/v1")), conversation(), QJsonArray());
    ASSERT_TRUE(request);
    const QJsonObject body = jsonObject(request->body);
    EXPECT_FALSE(body.contains(QStringLiteral("tools")));
    EXPECT_FALSE(body.contains(QStringLiteral("tool_choice")));
}

TEST(ChatRequest, RefusedBaseURLEndsBeforeAnythingIsBuilt)
{
    const QString base = QStringLiteral("http://10.1.2.3/v1");
    EXPECT_EQ(ChatRequest::make(settingsFor(base), conversation(), tools()),
        std::unexpected(LLMError::insecureURL(base)));
}

} // namespace
} // namespace wendroft
