#include "AI/Core/AgentTurn.h"

#include "AI/Core/AgentPrompts.h"
#include "AI/Core/AgentSession.h"
#include "AI/Core/ConversationLimits.h"
#include "AI/Core/ToolOutput.h"
#include "Support/EventLoopPause.h"
#include "Support/Localization.h"

#include <QCoro/QCoroFuture>

#include <QJsonArray>
#include <QPromise>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

const QString kCancelledText = u"Cancelled by the user."_s;

template <class... Handlers> struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};

// Hands a task's result on, even when nobody waits for it any more.
QCoro::Task<> deliver(
    QCoro::Task<AISettings> task, std::function<void(std::optional<AISettings>)> settle)
{
    settle(co_await std::move(task));
}

LLMMessage toolMessage(const QString& content, const QString& callID)
{
    return { LLMMessage::Role::Tool, content, {}, callID, std::nullopt };
}

ToolResult repeatedCallResult()
{
    ToolResult result;
    result.text = u"You have already made this exact call several times. Stop repeating it: try a "
                  u"different approach, or explain the problem to the user."_s;
    result.detail = L(u"ai.tool.repeated"_s);
    result.isError = true;
    return result;
}

ToolResult unknownToolResult(const QString& name, const AgentTools& tools)
{
    QStringList names;
    for (const auto& tool : tools)
        names.append(tool->definition().name);
    ToolResult result;
    result.text = u"Error: unknown tool “"_s + name + u"”. Available tools: "_s
        + names.join(u", "_s) + u"."_s;
    result.detail = L(u"ai.tool.unknown"_s);
    result.isError = true;
    return result;
}

ToolResult errorResult(const ToolError& error)
{
    ToolResult result;
    result.isError = true;
    if (std::holds_alternative<ToolCancellation>(error)) {
        result.text = kCancelledText;
        return result;
    }
    const QString message = std::holds_alternative<ToolFailure>(error)
        ? std::get<ToolFailure>(error).message
        : std::get<SystemFailure>(error).description;
    result.text = u"Error: "_s + message;
    result.detail = L(u"ai.tool.failed"_s);
    result.reason = message;
    return result;
}

ChatItem::ToolState finalState(const ToolResult& result, bool cancelled)
{
    if (cancelled)
        return ChatItem::ToolState::Cancelled;
    if (!result.isError)
        return ChatItem::ToolState::Done;
    return result.isDeclined ? ChatItem::ToolState::Declined : ChatItem::ToolState::Failed;
}

} // namespace

AgentTurn::AgentTurn(QPointer<AgentSession> session, quint64 generation, CancellationToken cancel)
    : m_session(std::move(session))
    , m_generation(generation)
    , m_cancel(std::move(cancel))
{ }

QString AgentTurn::callKey(const LLMToolCall& call)
{
    return call.name + QChar(u'\u0001') + call.arguments;
}

QCoro::Task<> AgentTurn::run(
    QPointer<AgentSession> session, quint64 generation, CancellationToken cancel)
{
    co_await EventLoopPause(std::chrono::milliseconds(0));
    AgentTurn turn(std::move(session), generation, std::move(cancel));
    if (turn.isCurrent())
        co_await turn.loop();
}

bool AgentTurn::isCurrent() const
{
    return m_session && m_session->m_generation == m_generation;
}

QCoro::Task<> AgentTurn::loop()
{
    // Once per turn: settings changed meanwhile apply from the next turn on.
    const std::optional<AISettings> settings = co_await this->settings();
    if (!isCurrent())
        co_return;
    if (settings)
        m_session->m_client.setSettings(*settings);
    std::optional<Step> next = Step::Ask;
    if (m_cancel.isCancelled())
        next = Step::End;
    while (next == Step::Ask)
        next = co_await ask();
    if (next && isCurrent())
        m_session->endTurn(m_cancel.isCancelled());
}

QCoro::Task<std::optional<AISettings>> AgentTurn::settings()
{
    // A locked keychain may ask the user first: Stop must not wait for that.
    auto promise = std::make_shared<QPromise<std::optional<AISettings>>>();
    QFuture<std::optional<AISettings>> future = promise->future();
    promise->start();
    const auto settle = [promise](std::optional<AISettings> value) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(value));
        promise->finish();
    };
    const QObject context;
    m_cancel.onCancel(&context, [settle] { settle(std::nullopt); });
    deliver(m_session->m_settings(), settle);
    co_return co_await future;
}

QCoro::Task<std::optional<AgentTurn::Step>> AgentTurn::ask()
{
    AgentSession& session = *m_session;
    ConversationLimits::compactHistory(session.m_messages);
    QList<LLMMessage> messages { LLMMessage { LLMMessage::Role::System,
        AgentPrompts::system(session.m_now()), {}, std::nullopt, std::nullopt } };
    messages += session.m_messages;
    QJsonArray tools;
    for (const auto& tool : std::as_const(session.m_tools))
        tools.append(tool->definition().functionTool());

    std::optional<int> answer;
    const auto onEvent = [this, &answer](const LLMEvent& event) {
        if (!isCurrent())
            return;
        AgentSession& session = *m_session;
        std::visit(Overloaded {
                       [&](const LLMEvents::Text& piece) {
                           session.streamAssistant(answer, piece.text, QString());
                       },
                       [&](const LLMEvents::Reasoning& piece) {
                           session.streamAssistant(answer, QString(), piece.text);
                       },
                       [&](const LLMEvents::ToolCall& call) {
                           session.setStatus(L(u"ai.status.calling"_s).arg(call.name));
                       },
                       [&](const LLMEvents::Retrying& retrying) {
                           session.setStatus(L(
                               retrying.serviceBusy ? u"ai.status.busy"_s : u"ai.status.retrying"_s)
                                                 .arg(retrying.delaySeconds));
                       },
                   },
            event);
    };
    const auto response = co_await session.m_client.complete(messages, tools, onEvent, m_cancel);
    if (!isCurrent())
        co_return std::nullopt;

    if (!response) {
        const QString streamed = m_session->closeAssistant(answer);
        if (!streamed.isEmpty()) {
            m_session->m_messages.append(LLMMessage {
                LLMMessage::Role::Assistant, streamed, {}, std::nullopt, std::nullopt });
        }
        if (const auto* error = std::get_if<LLMError>(&response.error()))
            m_session->notice(error->errorDescription(), AgentSession::Notice::RetryableError);
        co_return Step::End;
    }
    m_session->setStatus(L(u"ai.status.working"_s));
    const QString text = m_session->closeAssistant(answer);
    if (!response->toolCalls.isEmpty()) {
        m_session->m_messages.append(LLMMessage { LLMMessage::Role::Assistant, response->content,
            response->toolCalls, std::nullopt, std::nullopt });
        co_return co_await runTools(response->toolCalls);
    }
    if (!text.isEmpty())
        co_return afterPlainAnswer(response->content, response->finishReason);
    co_return afterEmptyAnswer();
}

QCoro::Task<std::optional<AgentTurn::Step>> AgentTurn::runTools(const QList<LLMToolCall>& calls)
{
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (m_cancel.isCancelled()) {
            // Every call of the answer gets exactly one tool message.
            for (qsizetype rest = i; rest < calls.size(); ++rest)
                m_session->m_messages.append(toolMessage(kCancelledText, calls[rest].id));
            co_return Step::End;
        }
        const int count = ++m_callCounts[callKey(calls[i])];
        const ToolResult result = co_await execute(calls[i], count > kMaxIdenticalCalls);
        if (!isCurrent())
            co_return std::nullopt;
        m_session->m_messages.append(
            toolMessage(ToolOutput::clamp(result.text, u"Narrow the request."_s), calls[i].id));
    }
    if (m_cancel.isCancelled())
        co_return Step::End;
    m_emptyAnswers = 0;
    co_return countStep();
}

QCoro::Task<ToolResult> AgentTurn::execute(const LLMToolCall& call, bool repeated)
{
    AgentSession& session = *m_session;
    const std::shared_ptr<const AgentTool> tool = session.m_toolsByName.value(call.name);
    const auto args = ToolArgs::parse(call.arguments);
    ChatItem card(ChatItem::Kind::Tool);
    card.tool = tool ? tool->summary(args.value_or(ToolArgs()))
                     : ToolSummary { u"questionmark.circle"_s, call.name, std::nullopt };
    const int index = session.append(std::move(card));
    session.setStatus(L(u"ai.status.working"_s));

    ToolResult result;
    if (repeated) {
        result = repeatedCallResult();
    } else if (!tool) {
        result = unknownToolResult(call.name, session.m_tools);
    } else if (!args) {
        result = errorResult(args.error());
    } else {
        // Both stay alive while the tool waits, even if the session goes.
        const std::shared_ptr<AgentEnvironment> env = session.m_env;
        const auto outcome = co_await tool->run(*args, *env, m_cancel);
        result = outcome ? *outcome : errorResult(outcome.error());
    }

    if (isCurrent() && index < m_session->m_items.size()) {
        ChatItem& item = m_session->m_items[index];
        item.detail = result.detail;
        item.reason = result.reason;
        item.diff = result.diff;
        item.target = result.target;
        item.toolState = finalState(result, m_cancel.isCancelled());
        m_session->announce(AgentSession::Change::update(index));
    }
    co_return result;
}

AgentTurn::Step AgentTurn::afterPlainAnswer(
    const QString& content, const std::optional<QString>& finishReason)
{
    m_session->m_messages.append(
        LLMMessage { LLMMessage::Role::Assistant, content, {}, std::nullopt, std::nullopt });
    if (finishReason == u"length"_s)
        m_session->notice(L(u"ai.error.truncated"_s), AgentSession::Notice::Plain);
    return Step::End;
}

AgentTurn::Step AgentTurn::afterEmptyAnswer()
{
    if (m_emptyAnswers == kMaxEmptyAnswers - 1) {
        m_session->notice(
            LLMError::emptyResponse().errorDescription(), AgentSession::Notice::RetryableError);
        return Step::End;
    }
    if (m_cancel.isCancelled())
        return Step::End;
    ++m_emptyAnswers;
    return countStep();
}

AgentTurn::Step AgentTurn::countStep()
{
    ++m_steps;
    if (m_steps < AgentSession::kMaxSteps)
        return Step::Ask;
    m_session->notice(L(u"ai.error.tooManySteps"_s), AgentSession::Notice::Error);
    return Step::End;
}

} // namespace wendroft
