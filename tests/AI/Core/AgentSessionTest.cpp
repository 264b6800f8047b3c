/*
 * Runs whole turns of a real AgentSession against scripted answers. A test calls makeSession(),
 * queues one reply for each request it expects, sends a message and waits until the session is
 * idle. It then looks at the same turn from up to four sides: history() is what the model will be
 * told, items() is what the user sees, changes holds the notifications in order, and
 * service.requests() is what went over the wire. The small tools below stand in for the real ones
 * and cover success, writing, asking, failing and arguments checked by a schema.
 */
#include "AI/Core/AgentSession.h"

#include "AI/Core/FakeModelService.h"
#include "AI/Core/InMemoryAgentEnvironment.h"
#include "AI/Core/LLMTestSupport.h"
#include "AI/Core/ToolResult.h"
#include "Support/Drain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using Change = AgentSession::Change;
using Document = InMemoryAgentEnvironment::Document;
using Reply = FakeModelService::Reply;
using Role = LLMMessage::Role;
using State = ChatItem::ToolState;

// ---- Scripted answers of the model service

QByteArray event(const QJsonObject& delta, const char* finishReason = nullptr)
{
    // Builds one server-sent event: "data: ", a compact JSON chunk with a single choice, and the
    // blank line that ends the event. Without a finish reason the key is left out, so the answer
    // counts as still going on.
    QJsonObject choice { { u"delta"_s, delta } };
    if (finishReason)
        choice.insert(u"finish_reason"_s, QString::fromUtf8(finishReason));
    const QJsonObject chunk { { u"choices"_s, QJsonArray { choice } } };
    return "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
}

Reply answer(const QString& text, const char* finishReason = "stop")
{
    // The text and the finish reason share one event, so a complete answer is two events with the
    // closing [DONE].
    return FakeModelService::stream(
        { event({ { u"content"_s, text } }, finishReason), "data: [DONE]\n\n" });
}

Reply emptyAnswer()
{
    // Ends in the regular way but brings neither text nor calls.
    return FakeModelService::stream({ event({}, "stop"), "data: [DONE]\n\n" });
}

// One answer asking for the calls; `text` streams first when given.
Reply callsAnswer(const QList<LLMToolCall>& calls, const QString& text = {})
{
    // The text goes in an event without a finish reason, since the calls come after it in the same
    // answer.
    QList<QByteArray> pieces;
    if (!text.isEmpty())
        pieces.append(event({ { u"content"_s, text } }));
    QJsonArray fragments;
    // The index is the call's place in the answer. Arguments are passed as the raw string, so a
    // test can send text that is not valid JSON or not an object.
    for (qsizetype i = 0; i < calls.size(); ++i) {
        fragments.append(QJsonObject { { u"index"_s, int(i) }, { u"id"_s, calls[i].id },
            { u"type"_s, u"function"_s },
            { u"function"_s,
                QJsonObject {
                    { u"name"_s, calls[i].name }, { u"arguments"_s, calls[i].arguments } } } });
    }
    // The calls travel together in one event, which also closes the answer with the reason
    // "tool_calls".
    pieces.append(event({ { u"tool_calls"_s, fragments } }, "tool_calls"));
    pieces.append("data: [DONE]\n\n");
    return FakeModelService::stream(pieces);
}

// ---- Tools that show what the session does with them

class FakeTool : public AgentTool
{
public:
    // The schema is an empty object without required fields, so arguments such as {} reach the
    // tool itself.
    explicit FakeTool(const QString& name)
        : m_definition { name, u"A tool for tests."_s, ToolDefinition::object({}, {}) }
    { }
    const ToolDefinition& definition() const override { return m_definition; }
    // Shown on the tool's card. A missing text appears as "-", which lets a test see that the
    // arguments could not be read.
    ToolSummary summary(const ToolArgs& args) const override
    {
        return { u"hammer"_s, m_definition.name + u' ' + args.string(u"text"_s).value_or(u"-"_s),
            std::nullopt };
    }

private:
    ToolDefinition m_definition;
};

// Answers "echoed " and its text argument.
class EchoTool final : public FakeTool
{
public:
    EchoTool()
        : FakeTool(u"echo"_s)
    { }
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment&, CancellationToken) const override
    {
        ToolResult result;
        // A missing text is not a failure here: the answer is then just "echoed ".
        result.text = u"echoed "_s + args.string(u"text"_s).value_or(QString());
        result.detail = u"echo detail"_s;
        co_return result;
    }
};

// Writes its text to its path through the environment.
class WriteTool final : public FakeTool
{
public:
    WriteTool()
        : FakeTool(u"write"_s)
    { }
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken) const override
    {
        // A call without a path passes none on and leaves the choice of document to the
        // environment. The revert test relies on this: it gives text alone and a.md, the active
        // document, is changed.
        const auto receipt = env.write(AgentWrite { args.string(u"path"_s),
            args.string(u"text"_s).value_or(QString()), std::nullopt, false });
        if (!receipt)
            co_return std::unexpected(receipt.error());
        ToolResult result;
        // Uses the path from the receipt, which is known even when the call named none.
        result.text = u"OK: wrote "_s + receipt->path;
        co_return result;
    }
};

// Asks the user first, as the file tools do.
class AskTool final : public FakeTool
{
public:
    AskTool()
        : FakeTool(u"ask"_s)
    { }
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs, AgentEnvironment& env, CancellationToken cancel) const override
    {
        // The token goes along so that cancelling the turn ends the wait. A refusal is returned as
        // a result and not as an error, so the model reads "The user declined." without an
        // "Error:" before it.
        if (!co_await env.confirm(
                { ApprovalRequest::Kind::Delete, u"Delete?"_s, u"a.md"_s }, cancel))
            co_return ToolResult::declined(u"The user declined."_s);
        ToolResult result;
        result.text = u"approved"_s;
        co_return result;
    }
};

// Fails as a tool reports bad input.
class FailTool final : public FakeTool
{
public:
    FailTool()
        : FakeTool(u"fail"_s)
    { }
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs, AgentEnvironment&, CancellationToken) const override
    {
        co_return std::unexpected(ToolError(ToolFailure { u"text is required."_s }));
    }
};

// Counts the calls that reach it; needs a non-blank text and takes a mode of "a" or "b".
class StrictTool final : public AgentTool
{
public:
    // Text is required and mode is optional but limited to two values, so one tool can show a
    // missing, a blank and a wrong argument.
    StrictTool()
        : m_definition(ToolDefinition::make(u"strict"_s, u"A tool for tests."_s,
            { { u"text"_s, u"string"_s, u"Some text."_s },
                { u"mode"_s, u"string"_s, u"A or b."_s } },
            { u"text"_s }, { { u"mode"_s, { u"a"_s, u"b"_s } } }))
    { }
    const ToolDefinition& definition() const override { return m_definition; }
    ToolSummary summary(const ToolArgs&) const override
    {
        return { u"hammer"_s, u"strict"_s, std::nullopt };
    }

    // Mutable because perform() is const. It counts runs of the body alone, so calls refused
    // earlier leave it unchanged.
    mutable int performed = 0;

protected:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment&, CancellationToken) const override
    {
        ++performed;
        ToolResult result;
        result.text = u"took "_s + args.string(u"text"_s).value_or(QString());
        co_return result;
    }

private:
    ToolDefinition m_definition;
};

// Turns a change into a short text, so a whole run of notifications can be compared as one list.
// Reload and status carry no index.
QString describe(Change change)
{
    switch (change.kind) {
    case Change::Kind::Append:
        return u"append "_s + QString::number(change.index);
    case Change::Kind::Update:
        return u"update "_s + QString::number(change.index);
    case Change::Kind::Remove:
        return u"remove "_s + QString::number(change.index);
    case Change::Kind::Reload:
        return u"reload"_s;
    case Change::Kind::Status:
        return u"status"_s;
    }
    return {};
}

// Builds a history entry without editor context, the last field. A user's message carries a
// context, so the test that needs one writes it out in full.
LLMMessage message(Role role, const QString& content, const QList<LLMToolCall>& calls = {},
    std::optional<QString> callID = std::nullopt)
{
    return { role, content, calls, std::move(callID), std::nullopt };
}

// The real session and client against the fake service on loopback and an in-memory window.
class AgentSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests compare with literal English texts, such as "Declined" and "Reverted changes
        // to 1 document."
        testing::useEnglish();
        env->setWorkspaceName(u"ws"_s);
        env->setDocument(u"a.md"_s, Document { u"alpha\n"_s });
        env->setActivePath(u"a.md"_s);
    }

    // The order of the tools is part of what is tested: it shows in the request and in the answer
    // to an unknown tool's name.
    void makeSession(
        AgentTools tools = { std::make_shared<EchoTool>(), std::make_shared<WriteTool>(),
            std::make_shared<AskTool>(), std::make_shared<FailTool>() })
    {
        AgentSession::Options options;
        // The session gets a function and not a value, so the settings are made whenever it asks
        // for them.
        options.settings = [this] {
            return AISettings { service.baseURL(), u"openrouter/free"_s, u"sk-test"_s, true };
        };
        options.client.attempt.timeouts = { std::chrono::seconds(2), std::chrono::seconds(10) };
        // Replaces the pause between attempts. It returns at once, so retries cost no time, and
        // its answer is false after a cancel.
        options.client.wait
            = [](std::chrono::milliseconds, CancellationToken cancel) -> QCoro::Task<bool> {
            co_return !cancel.isCancelled();
        };
        // A constant clock, so the date in the system prompt can be checked.
        options.now = [] { return QDateTime(QDate(2026, 3, 14), QTime(9, 30)); };
        session = std::make_unique<AgentSession>(env, std::move(tools), std::move(options));
        // Set before anything is sent, so the list of changes starts with the first notification
        // of the turn.
        session->setOnChange([this](Change change) { changes.append(describe(change)); });
    }

    void sendAndWait(const QString& text)
    {
        session->send(text);
        waitUntilIdle();
    }
    // Processes events while it waits, which the session and the service on loopback both need.
    // After ten seconds the check fails, but the test goes on.
    void waitUntilIdle()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !session->isRunning(); }, 10000));
    }

    // Takes the messages from the body that was sent, the system prompt included, so they are one
    // more than the history at that moment.
    QJsonArray requestMessages(qsizetype request) const
    {
        return testing::jsonObject(service.requests()[request].body)[u"messages"_s].toArray();
    }

    // Needs at least one item. The reference points into the session's list, so use it at once and
    // do not hold it over another step of the turn.
    const ChatItem& last() const { return session->items().last(); }

    FakeModelService service;
    // Shared with the session, so a test can change documents and confirmations while a turn is
    // running.
    std::shared_ptr<InMemoryAgentEnvironment> env = std::make_shared<InMemoryAgentEnvironment>();
    std::unique_ptr<AgentSession> session;
    QStringList changes;
};

TEST_F(AgentSessionTest, TwoStepToolTurnGivesItsHistoryTranscriptAndChanges)
{
    makeSession();
    const LLMToolCall echo { u"call_1"_s, u"echo"_s, uR"({"text":"a"})"_s };
    const LLMToolCall write { u"call_2"_s, u"write"_s, uR"({"path":"a.md","text":"beta\n"})"_s };
    service.enqueue(callsAnswer({ echo }, u"Reading."_s));
    service.enqueue(callsAnswer({ write }));
    service.enqueue(answer(u"Done.\n"_s));

    // The blanks and the line break around the message are dropped: the history holds "Fix it".
    sendAndWait(u"  Fix it \n"_s);

    ASSERT_EQ(session->history().size(), 6);
    // Only the beginning of the context is checked; the full text is then taken over into the
    // expected entry.
    const std::optional<QString> context = session->history()[0].context;
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->startsWith(u"<editor_context>\nWorkspace folder: ws."_s));
    // Each answer that asks for a tool is followed by that call's result, tied to it by the call's
    // id. The second answer had no text, so its content is empty.
    const QList<LLMMessage> expected {
        { Role::User, u"Fix it"_s, {}, std::nullopt, context },
        message(Role::Assistant, u"Reading."_s, { echo }),
        message(Role::Tool, u"echoed a"_s, {}, u"call_1"_s),
        message(Role::Assistant, QString(), { write }),
        message(Role::Tool, u"OK: wrote a.md"_s, {}, u"call_2"_s),
        message(Role::Assistant, u"Done.\n"_s),
    };
    EXPECT_EQ(session->history(), expected);
    // The second answer streams no text and so adds no item: after the echo card at 2, the write
    // card is next at 3. Each card is appended when its call starts and updated when it ends.
    EXPECT_EQ(changes,
        (QStringList { u"append 0"_s, u"status"_s, // the user's message; thinking
            u"append 1"_s, u"status"_s, u"update 1"_s, // "Reading." streams
            u"status"_s, u"status"_s, u"update 1"_s, // calling echo; working; answer ends
            u"append 2"_s, u"update 2"_s, // the echo card
            u"status"_s, u"status"_s, // calling write; working
            u"append 3"_s, u"update 3"_s, // the write card
            u"append 4"_s, u"status"_s, u"update 4"_s, // "Done." streams
            u"status"_s, u"update 4"_s, // working; answer ends
            u"append 5"_s, u"status"_s })); // the changes footer; idle

    const QList<ChatItem>& items = session->items();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[2].tool, (ToolSummary { u"hammer"_s, u"echo a"_s, std::nullopt }));
    EXPECT_EQ(items[2].toolState, State::Done);
    EXPECT_EQ(items[2].detail, u"echo detail"_s);
    // The item is trimmed for display, while the history keeps "Done.\n" as the model sent it.
    EXPECT_EQ(items[4].text, u"Done."_s);
    EXPECT_FALSE(items[4].isStreaming);
    EXPECT_EQ(items[5].kind, ChatItem::Kind::Changes);
    EXPECT_EQ(items[5].paths, QStringList { u"a.md"_s });
    // No status is left once the turn is over.
    EXPECT_EQ(session->status(), std::nullopt);
    EXPECT_EQ(env->document(u"a.md"_s)->text, u"beta\n"_s);

    // Every request starts with the dated system prompt and lists the tools in their order.
    ASSERT_EQ(service.requests().size(), 3);
    const QJsonArray third = requestMessages(2);
    // The system prompt and the five history entries that existed before the last answer.
    EXPECT_EQ(third.size(), 6);
    EXPECT_EQ(third[0][u"role"_s].toString(), u"system"_s);
    EXPECT_TRUE(third[0][u"content"_s].toString().contains(u"2026-03-14 (Saturday)"_s));
    const QJsonArray tools = testing::jsonObject(service.requests()[0].body)[u"tools"_s].toArray();
    ASSERT_EQ(tools.size(), 4);
    EXPECT_EQ(tools[0][u"function"_s][u"name"_s].toString(), u"echo"_s);
    EXPECT_EQ(tools[3][u"function"_s][u"name"_s].toString(), u"fail"_s);
}

// One answer brings eight calls. The first three equal ones run and the fourth is refused, yet
// each call gets a result, in order, so the model has an answer for every id it sent.
TEST_F(AgentSessionTest, FourthIdenticalCallIsRefusedWithoutRunningTheTool)
{
    makeSession();
    QList<LLMToolCall> calls;
    for (int i = 1; i <= 4; ++i)
        calls.append({ u"c"_s + QString::number(i), u"echo"_s, uR"({"text":"a"})"_s });
    calls.append({ u"c5"_s, u"echo"_s, uR"({"text": "a"})"_s }); // one blank more: another call
    calls.append({ u"c6"_s, u"nope"_s, u"{}"_s });
    // Valid JSON, but a list instead of an object, so it is refused before the tool runs.
    calls.append({ u"c7"_s, u"echo"_s, u"[1]"_s });
    // Empty arguments count as none at all: the call reaches the tool, whose own error comes back.
    calls.append({ u"c8"_s, u"fail"_s, QString() });
    service.enqueue(callsAnswer(calls));
    service.enqueue(answer(u"Done."_s));

    sendAndWait(u"Go"_s);

    const QStringList results = [this] {
        QStringList texts;
        for (const LLMMessage& message : session->history()) {
            if (message.role == Role::Tool)
                texts.append(*message.toolCallID + u": "_s + message.content);
        }
        return texts;
    }();
    EXPECT_EQ(results,
        (QStringList { u"c1: echoed a"_s, u"c2: echoed a"_s, u"c3: echoed a"_s,
            u"c4: You have already made this exact call several times. Stop repeating it: try a "
            u"different approach, or explain the problem to the user."_s,
            u"c5: echoed a"_s,
            u"c6: Error: unknown tool “nope”. Available tools: echo, write, ask, fail."_s,
            u"c7: Error: Arguments must be a JSON object."_s, u"c8: Error: text is required."_s }));

    const QList<ChatItem>& items = session->items();
    // With the message at 0, the card of call cN is item N, which the indexes below rely on.
    ASSERT_EQ(items.size(), 10); // the message, eight cards and the answer
    EXPECT_EQ(items[3].toolState, State::Done);
    EXPECT_EQ(items[4].toolState, State::Failed);
    EXPECT_EQ(items[4].detail, u"Refused: repeated call"_s);
    EXPECT_EQ(items[6].tool, (ToolSummary { u"questionmark.circle"_s, u"nope"_s, std::nullopt }));
    EXPECT_EQ(items[6].detail, u"Unknown tool"_s);
    // No text could be read from "[1]", hence the "-" on the card.
    EXPECT_EQ(items[7].tool, (ToolSummary { u"hammer"_s, u"echo -"_s, std::nullopt }));
    EXPECT_EQ(items[7].detail, u"Failed"_s);
    EXPECT_EQ(items[7].reason, u"Arguments must be a JSON object."_s);
    EXPECT_EQ(items[8].toolState, State::Failed);
    EXPECT_EQ(items[8].reason, u"text is required."_s);
}

// A missing text and one of blanks alone get the same answer. Mode "c" is not among the allowed
// values, but "B" is accepted, so letter case does not matter. One call of the four reaches the
// tool.
TEST_F(AgentSessionTest, CallsTheSchemaRefusesNeverReachTheToolAndTheModelReadsWhy)
{
    auto strict = std::make_shared<StrictTool>();
    makeSession({ strict });
    service.enqueue(callsAnswer({
        { u"c1"_s, u"strict"_s, u"{}"_s },
        { u"c2"_s, u"strict"_s, uR"({"text": " \n "})"_s },
        { u"c3"_s, u"strict"_s, uR"({"text": "x", "mode": "c"})"_s },
        { u"c4"_s, u"strict"_s, uR"({"text": "x", "mode": "B"})"_s },
    }));
    service.enqueue(answer(u"Done."_s));

    sendAndWait(u"Go"_s);

    QStringList results;
    for (const LLMMessage& message : session->history()) {
        if (message.role == Role::Tool)
            results.append(*message.toolCallID + u": "_s + message.content);
    }
    EXPECT_EQ(results,
        (QStringList { u"c1: Error: text is required."_s, u"c2: Error: text is required."_s,
            u"c3: Error: mode must be one of: a, b."_s, u"c4: took x"_s }));
    // Counts the body's runs, so it would show a refused call that had been carried out all the
    // same.
    EXPECT_EQ(strict->performed, 1);
}

TEST_F(AgentSessionTest, TwentyFourthRequestStillAskingForToolsEndsTheTurn)
{
    makeSession();
    // One reply more than the limit allows, so the turn ends because of the limit and not because
    // the service ran out of replies. The text differs each time, or the rule against repeated
    // calls would step in.
    for (int i = 0; i < 25; ++i) {
        service.enqueue(callsAnswer({ { u"c"_s + QString::number(i), u"echo"_s,
            uR"({"text":")"_s + QString::number(i) + uR"("})"_s } }));
    }

    sendAndWait(u"Loop"_s);

    EXPECT_EQ(service.requests().size(), 24);
    // The user's message, then an answer and a tool result for each of the 24 requests, 49 entries
    // in all. The last calls are still carried out, so none is left without a result.
    EXPECT_EQ(session->history().size(), 1 + 2 * 24);
    EXPECT_EQ(session->history().last().content, u"echoed 23"_s);
    EXPECT_EQ(last().kind, ChatItem::Kind::Notice);
    EXPECT_EQ(last().text, L(u"ai.error.tooManySteps"_s));
    EXPECT_TRUE(last().isError);
    EXPECT_FALSE(last().canRetry);
}

// Empty answers are asked for again without a word to the user until the third. They leave no
// trace: the history has the message alone, and the items are the message and the notice.
TEST_F(AgentSessionTest, ThirdEmptyAnswerInARowEndsTheTurnWithARetry)
{
    makeSession();
    for (int i = 0; i < 3; ++i)
        service.enqueue(emptyAnswer());

    sendAndWait(u"Hello"_s);

    EXPECT_EQ(service.requests().size(), 3);
    EXPECT_EQ(session->history().size(), 1);
    EXPECT_EQ(session->items().size(), 2);
    EXPECT_EQ(last().text, LLMError::emptyResponse().errorDescription());
    EXPECT_TRUE(last().isError);
    EXPECT_TRUE(last().canRetry);

    // A retry removes the error notice and asks again on the same history.
    service.enqueue(answer(u"Hi."_s));
    // Cleared so that the first entry below is the retry's own. The notice was item 1, and its
    // removal must come before the new answer is appended there.
    changes.clear();
    session->retry();
    waitUntilIdle();
    EXPECT_EQ(changes.first(), u"remove 1"_s);
    EXPECT_EQ(session->items().size(), 2);
    EXPECT_EQ(last().text, u"Hi."_s);
}

// Reasoning alone does not count as an answer, so the turn still ends after three. But it was
// shown to the user, so the three items stay, between the message and the notice, while the
// history does not take them.
TEST_F(AgentSessionTest, ReasoningWithoutTextIsAnEmptyAnswerThatKeepsItsItem)
{
    makeSession();
    for (int i = 0; i < 3; ++i) {
        service.enqueue(FakeModelService::stream(
            { event({ { u"reasoning"_s, u"Hmm."_s } }, "stop"), "data: [DONE]\n\n" }));
    }

    sendAndWait(u"Hello"_s);

    const QList<ChatItem>& items = session->items();
    ASSERT_EQ(items.size(), 5);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(items[i].kind, ChatItem::Kind::Assistant);
        EXPECT_EQ(items[i].reasoning, u"Hmm."_s);
        EXPECT_EQ(items[i].text, QString());
    }
    EXPECT_TRUE(items[4].canRetry);
    EXPECT_EQ(session->history().size(), 1);
}

// Four empty answers in one turn, but never more than two in a row, because the tool call between
// them resets the count. Without the reset the fourth request of the turn would have been the
// last.
TEST_F(AgentSessionTest, ToolStepBetweenEmptyAnswersStartsTheCountAgain)
{
    makeSession();
    service.enqueue(emptyAnswer());
    service.enqueue(emptyAnswer());
    service.enqueue(callsAnswer({ { u"c1"_s, u"echo"_s, u"{}"_s } }));
    service.enqueue(emptyAnswer());
    service.enqueue(emptyAnswer());
    service.enqueue(answer(u"Finally."_s));

    sendAndWait(u"Hello"_s);

    EXPECT_EQ(service.requests().size(), 6);
    EXPECT_EQ(last().text, u"Finally."_s);
    EXPECT_EQ(last().kind, ChatItem::Kind::Assistant);
}

TEST_F(AgentSessionTest, CancelDuringAConfirmationMarksTheCardAndAnswersTheRestOfTheCalls)
{
    makeSession();
    // Leaves the question open, so the cancel arrives while the tool is waiting for the user.
    env->holdConfirmations(true);
    service.enqueue(
        callsAnswer({ { u"c1"_s, u"ask"_s, u"{}"_s }, { u"c2"_s, u"echo"_s, u"{}"_s } }));

    session->send(u"Delete it"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return env->hasPendingConfirmation(); }, 10000));
    session->cancel();
    waitUntilIdle();

    const QList<LLMMessage>& history = session->history();
    // The message, the answer with two calls, and a result for each call. The second call never
    // ran but still needs its result, or the history would hold a call without one.
    ASSERT_EQ(history.size(), 4);
    EXPECT_EQ(history[2], message(Role::Tool, u"The user declined."_s, {}, u"c1"_s));
    EXPECT_EQ(history[3], message(Role::Tool, u"Cancelled by the user."_s, {}, u"c2"_s));
    const QList<ChatItem>& items = session->items();
    // The message, the card of the call that had started, and the notice. The call that never ran
    // gets no card.
    ASSERT_EQ(items.size(), 3);
    // The tool reported a refusal, hence the detail, but the card is marked as cancelled because
    // the turn was.
    EXPECT_EQ(items[1].toolState, State::Cancelled);
    EXPECT_EQ(items[1].detail, u"Declined"_s);
    EXPECT_EQ(items[2].text, L(u"ai.status.stopped"_s));
    EXPECT_FALSE(items[2].isError);
    // No further request goes out with the results after a cancel.
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(AgentSessionTest, CancelWhileTheAnswerStreamsKeepsWhatArrived)
{
    makeSession();
    // Sends one piece of text and then keeps the connection open, so the turn can end only through
    // the cancel.
    Reply hanging = FakeModelService::stream({ event({ { u"content"_s, u"Half an ans"_s } }) });
    hanging.end = Reply::End::Hang;
    service.enqueue(hanging);

    session->send(u"Write"_s);
    // The second item appears with the first piece of text, so the cancel surely comes after
    // something has arrived.
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->items().size() == 2; }, 10000));
    session->cancel();
    waitUntilIdle();

    // The half answer goes into the history too, so the model later knows what the user has seen.
    EXPECT_EQ(session->history().last(), message(Role::Assistant, u"Half an ans"_s));
    ASSERT_EQ(session->items().size(), 3);
    EXPECT_EQ(session->items()[1].text, u"Half an ans"_s);
    EXPECT_FALSE(session->items()[1].isStreaming);
    EXPECT_EQ(last().text, L(u"ai.status.stopped"_s));
}

// Clearing must take effect at once and for good: the session is idle as soon as clear() returns,
// although the old request was still open.
TEST_F(AgentSessionTest, ClearDuringANetworkWaitLeavesNothingBehind)
{
    makeSession();
    Reply hanging = FakeModelService::stream({ event({ { u"content"_s, u"Old"_s } }) });
    hanging.end = Reply::End::Hang;
    service.enqueue(hanging);

    session->send(u"First"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->items().size() == 2; }, 10000));
    changes.clear();
    session->clear();
    EXPECT_EQ(changes, (QStringList { u"reload"_s, u"status"_s }));
    EXPECT_FALSE(session->isRunning());
    // Lets the old exchange end and its posted events arrive before looking again. Any late piece
    // of the old turn would show as an extra change or item.
    ASSERT_TRUE(service.waitUntilOver(0));
    ASSERT_TRUE(test::flushPostedEvents());

    EXPECT_EQ(changes, (QStringList { u"reload"_s, u"status"_s }));
    EXPECT_TRUE(session->items().isEmpty());
    EXPECT_TRUE(session->history().isEmpty());

    // The new conversation starts clean.
    service.enqueue(answer(u"New."_s));
    sendAndWait(u"Second"_s);
    EXPECT_EQ(session->history().size(), 2);
    EXPECT_EQ(last().text, u"New."_s);
}

// The tool is suspended inside its question when the conversation goes away. Its late result must
// find nothing to add itself to.
TEST_F(AgentSessionTest, ClearWhileAToolWaitsDropsItsResult)
{
    makeSession();
    env->holdConfirmations(true);
    service.enqueue(callsAnswer({ { u"c1"_s, u"ask"_s, u"{}"_s } }));

    session->send(u"Delete it"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return env->hasPendingConfirmation(); }, 10000));
    session->clear();
    // Emptied after clear(), so what the list holds below can come only from the old turn.
    changes.clear();
    ASSERT_TRUE(test::flushPostedEvents());

    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(session->items().isEmpty());
    EXPECT_TRUE(session->history().isEmpty());
}

TEST_F(AgentSessionTest, ServiceErrorKeepsTheStreamedTextAndOffersARetry)
{
    makeSession();
    Reply dropped = FakeModelService::stream({ event({ { u"content"_s, u"Part"_s } }) });
    // The connection breaks after some text, unlike the dropped reply in the busy test, which
    // breaks before any and is therefore tried again.
    dropped.end = Reply::End::Drop;
    service.enqueue(dropped);

    sendAndWait(u"Go"_s);

    EXPECT_EQ(session->history().last(), message(Role::Assistant, u"Part"_s));
    EXPECT_EQ(last().kind, ChatItem::Kind::Notice);
    EXPECT_TRUE(last().isError);
    EXPECT_TRUE(last().canRetry);
    EXPECT_EQ(service.requests().size(), 1); // text was shown, so no second attempt
}

TEST_F(AgentSessionTest, AnswerThatBreaksOffBeforeItsEndIsCutOffAndOffersARetry)
{
    makeSession();
    // The whole body arrives and the connection closes, but the service never said the answer
    // was over: no finish reason, no [DONE].
    service.enqueue(FakeModelService::stream({ event({ { u"content"_s, u"The first half"_s } }) }));
    sendAndWait(u"Go"_s);

    // The message, the half answer and the notice. The half answer is no longer marked as
    // streaming.
    ASSERT_EQ(session->items().size(), 3);
    EXPECT_EQ(session->items()[1].text, u"The first half"_s);
    EXPECT_FALSE(session->items()[1].isStreaming);
    EXPECT_EQ(last().text, L(u"ai.error.cutOff"_s));
    EXPECT_TRUE(last().isError);
    EXPECT_TRUE(last().canRetry);
    EXPECT_EQ(service.requests().size(), 1);

    // After the notice, a retry gets the complete answer and ends with it as the last item.
    service.enqueue(answer(u"The whole answer."_s));
    session->retry();
    waitUntilIdle();
    EXPECT_EQ(last().text, u"The whole answer."_s);
    EXPECT_EQ(last().kind, ChatItem::Kind::Assistant);
}

// Each case fails once before any text was shown, so the session tries again by itself. The user
// sees the status in between but no error in the end.
TEST_F(AgentSessionTest, BusyServiceIsRetriedWithABusyStatusThenAnswers)
{
    struct Case
    {
        const char* name;
        Reply failure;
        QString status;
    };
    const Case cases[] = {
        { "RateLimited", FakeModelService::json(429, R"({"error":{"message":"Slow down"}})"),
            L(u"ai.status.busy"_s).arg(3) },
        { "Unavailable", FakeModelService::json(503, ""), L(u"ai.status.busy"_s).arg(3) },
        { "Dropped",
            [] {
                // A line that starts with a colon is a comment in an event stream. The answer has
                // begun, but nothing was said, so a second attempt repeats nothing.
                Reply dropped = FakeModelService::stream({ ": waiting\n\n" });
                dropped.end = Reply::End::Drop;
                return dropped;
            }(),
            L(u"ai.status.retrying"_s).arg(3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, while the service stays the same and takes its replies in
        // the order they were queued.
        makeSession();
        QStringList statuses;
        // Takes the place of the fixture's listener. The statuses must be collected as they come,
        // because none is left when the turn is over.
        session->setOnChange([&](Change change) {
            if (change.kind == Change::Kind::Status && session->status())
                statuses.append(*session->status());
        });
        service.enqueue(c.failure);
        service.enqueue(answer(u"Here it is."_s));
        sendAndWait(u"Go"_s);
        EXPECT_TRUE(statuses.contains(c.status)) << statuses.join(u" | "_s).toStdString();
        EXPECT_EQ(last().text, u"Here it is."_s);
    }
}

// The finish reason "length" means the service stopped at its limit. The notice comes after the
// text and is not an error, unlike an answer that broke off.
TEST_F(AgentSessionTest, AnswerCutByTheLengthLimitAddsANotice)
{
    makeSession();
    service.enqueue(answer(u"Long"_s, "length"));
    sendAndWait(u"Go"_s);
    EXPECT_EQ(last().text, L(u"ai.error.truncated"_s));
    EXPECT_FALSE(last().isError);
}

TEST_F(AgentSessionTest, BlankMessagesAndMessagesDuringATurnAreIgnored)
{
    makeSession();
    // Nothing but blanks: no turn starts and no change is announced.
    session->send(u" \n\t"_s);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_FALSE(session->isRunning());

    service.enqueue(answer(u"One."_s));
    session->send(u"First"_s);
    // Sent while the first turn runs. It is dropped and not queued, so the history has one
    // question and one answer.
    session->send(u"Second"_s);
    waitUntilIdle();
    EXPECT_EQ(session->history().size(), 2);
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(AgentSessionTest, NextMessageRemovesTheFooterAndRevertReportsWhatItUndid)
{
    makeSession();
    // The call names no path, so the write goes to the active document.
    service.enqueue(callsAnswer({ { u"c1"_s, u"write"_s, uR"({"text":"new\n"})"_s } }));
    service.enqueue(answer(u"Done."_s));
    sendAndWait(u"Change"_s);
    ASSERT_EQ(last().kind, ChatItem::Kind::Changes);

    changes.clear();
    session->revert();
    // The outcome of a revert is waited for, not read at once. The reload takes the footer at 3
    // away, and the notice then takes its place.
    ASSERT_TRUE(QTest::qWaitFor([this] { return last().kind == ChatItem::Kind::Notice; }, 5000));
    EXPECT_EQ(changes, (QStringList { u"reload"_s, u"append 3"_s }));
    EXPECT_EQ(last().text, u"Reverted changes to 1 document."_s);
    EXPECT_EQ(env->document(u"a.md"_s)->text, u"alpha\n"_s);

    session->revert();
    // The last item is a notice already, so the wait looks for the new text and not for the kind.
    ASSERT_TRUE(QTest::qWaitFor([this] { return last().text == L(u"ai.revert.nothing"_s); }, 5000));

    service.enqueue(callsAnswer({ { u"c2"_s, u"write"_s, uR"({"text":"again\n"})"_s } }));
    service.enqueue(answer(u"Done."_s));
    sendAndWait(u"Again"_s);
    service.enqueue(answer(u"Nothing to do."_s));
    changes.clear();
    sendAndWait(u"And?"_s);
    // The footer was item 8, after the first turn's three items, two notices, and the second
    // turn's message, card and answer. The reload removes it, so the new message gets the same
    // index.
    EXPECT_EQ(changes.mid(0, 2), (QStringList { u"reload"_s, u"append 8"_s }));
    for (const ChatItem& item : session->items())
        EXPECT_NE(item.kind, ChatItem::Kind::Changes);
}

} // namespace
} // namespace wendroft
