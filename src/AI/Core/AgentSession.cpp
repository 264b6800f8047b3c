#include "AI/Core/AgentSession.h"

#include "AI/Core/AgentPrompts.h"
#include "AI/Core/AgentTurn.h"
#include "AI/Core/ConversationLimits.h"
#include "AI/Core/UnicodeText.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<AISettings> settingsNow(std::function<AISettings()> given)
{
    co_return given();
}

std::function<QCoro::Task<AISettings>()> settingsSource(std::function<AISettings()> given)
{
    if (given)
        return [given = std::move(given)] { return settingsNow(given); };
    return [] { return AISettings::loadFresh(UserDefaults::standard()); };
}

std::function<QDateTime()> clock(std::function<QDateTime()> given)
{
    if (given)
        return given;
    return [] { return QDateTime::currentDateTime(); };
}

} // namespace

AgentSession::AgentSession(std::shared_ptr<AgentEnvironment> env, AgentTools tools, Options options)
    : m_env(std::move(env))
    , m_tools(std::move(tools))
    , m_settings(settingsSource(std::move(options.settings)))
    , m_now(clock(std::move(options.now)))
    , m_client(AISettings {}, std::move(options.client))
{
    for (const auto& tool : std::as_const(m_tools))
        m_toolsByName.insert(tool->definition().name, tool);
}

AgentSession::~AgentSession()
{
    // Nobody is left to see the answer. The generation first: a cancelled request may resume its
    // turn at once, which must then leave the session alone.
    ++m_generation;
    if (m_task)
        m_task->cancel();
}

void AgentSession::send(const QString& text)
{
    const QString message = UnicodeText::trimmedWhitespaceAndNewlines(text).toString();
    if (message.isEmpty() || m_isRunning || m_reverting)
        return;
    removeChangeFooters();
    m_env->beginTurn();
    ChatItem item(ChatItem::Kind::User);
    item.text = message;
    append(std::move(item));
    m_messages.append(LLMMessage {
        LLMMessage::Role::User, message, {}, std::nullopt, AgentPrompts::context(*m_env) });
    start();
}

void AgentSession::cancel()
{
    if (m_isRunning && m_task)
        m_task->cancel();
}

void AgentSession::retry()
{
    if (m_isRunning || m_reverting)
        return;
    if (!m_items.isEmpty() && m_items.last().kind == ChatItem::Kind::Notice
        && m_items.last().isError) {
        m_items.removeLast();
        announce(Change::remove(int(m_items.size())));
    }
    start();
}

void AgentSession::revert()
{
    if (m_isRunning || m_reverting)
        return;
    m_reverting = true;
    revertTask(QPointer(this), m_generation);
}

void AgentSession::clear()
{
    // The generation first: a cancelled request may resume its turn at once.
    ++m_generation;
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    if (m_isRunning)
        m_env->endTurn();
    m_items.clear();
    m_messages.clear();
    m_isRunning = false;
    m_status.reset();
    announce(Change::reload());
    announce(Change::status());
}

void AgentSession::start()
{
    m_isRunning = true;
    setStatus(L(u"ai.status.thinking"_s));
    const CancellationToken task;
    m_task = task;
    AgentTurn::run(QPointer(this), m_generation, task);
}

QCoro::Task<> AgentSession::revertTask(QPointer<AgentSession> session, quint64 generation)
{
    const std::shared_ptr<AgentEnvironment> env = session->m_env;
    const auto reverted = co_await env->revertTurn();
    if (!session)
        co_return;
    session->m_reverting = false;
    if (session->m_generation != generation)
        co_return;
    if (reverted) {
        session->removeChangeFooters();
        const qsizetype count = reverted->size();
        session->notice(
            count > 0 ? L(u"ai.revert.done"_s, count == 1, count) : L(u"ai.revert.nothing"_s),
            Notice::Plain);
    } else if (const auto* failure = std::get_if<ToolFailure>(&reverted.error())) {
        session->notice(failure->message, Notice::Error);
    } else if (const auto* system = std::get_if<SystemFailure>(&reverted.error())) {
        session->notice(system->description, Notice::Error);
    }
}

int AgentSession::append(ChatItem item)
{
    m_items.append(std::move(item));
    const int index = int(m_items.size()) - 1;
    announce(Change::append(index));
    return index;
}

void AgentSession::announce(Change change)
{
    if (m_onChange)
        m_onChange(change);
}

void AgentSession::setStatus(const QString& text)
{
    if (m_status == text)
        return;
    m_status = text;
    announce(Change::status());
}

void AgentSession::notice(const QString& text, Notice kind)
{
    ChatItem item(ChatItem::Kind::Notice);
    item.text = text;
    item.isError = kind != Notice::Plain;
    item.canRetry = kind == Notice::RetryableError;
    append(std::move(item));
}

void AgentSession::removeChangeFooters()
{
    const qsizetype removed = m_items.removeIf(
        [](const ChatItem& item) { return item.kind == ChatItem::Kind::Changes; });
    if (removed > 0)
        announce(Change::reload());
}

void AgentSession::streamAssistant(
    std::optional<int>& index, const QString& text, const QString& reasoning)
{
    if (!index) {
        ChatItem item(ChatItem::Kind::Assistant);
        item.isStreaming = true;
        index = append(std::move(item));
    }
    if (*index < 0 || *index >= m_items.size())
        return;
    ChatItem& item = m_items[*index];
    item.text += text;
    item.reasoning += reasoning;
    if (!text.isEmpty())
        setStatus(L(u"ai.status.writing"_s));
    announce(Change::update(*index));
}

QString AgentSession::closeAssistant(std::optional<int> index)
{
    if (!index || *index < 0 || *index >= m_items.size())
        return {};
    ChatItem& item = m_items[*index];
    item.isStreaming = false;
    item.text = UnicodeText::trimmedWhitespaceAndNewlines(item.text).toString();
    const QString text = item.text;
    if (item.text.isEmpty() && item.reasoning.isEmpty()) {
        m_items.removeAt(*index);
        announce(Change::remove(*index));
    } else {
        announce(Change::update(*index));
    }
    return text;
}

void AgentSession::endTurn(bool cancelled)
{
    if (cancelled) {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            ChatItem& item = m_items[i];
            if (item.kind == ChatItem::Kind::Tool
                && item.toolState == ChatItem::ToolState::Running) {
                item.toolState = ChatItem::ToolState::Cancelled;
                announce(Change::update(int(i)));
            }
        }
        notice(L(u"ai.status.stopped"_s), Notice::Plain);
    }
    const QStringList changed = m_env->endTurn();
    if (!changed.isEmpty()) {
        ChatItem footer(ChatItem::Kind::Changes);
        footer.paths = changed;
        append(std::move(footer));
    }
    m_isRunning = false;
    m_status.reset();
    m_task.reset();
    if (ConversationLimits::trimTranscript(m_items))
        announce(Change::reload());
    announce(Change::status());
}

} // namespace wendroft
