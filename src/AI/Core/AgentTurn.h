#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/CancellationToken.h"
#include "AI/Core/LLMMessage.h"
#include "AI/Core/ToolResult.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace wendroft {

class AgentSession;

// One turn of a session: model requests until a plain answer, with the requested tool calls run
// in order between them, at most AgentSession::kMaxSteps requests. After every wait it checks that
// its session still exists with the same generation, and otherwise ends without touching it.
class AgentTurn
{
public:
    // Starts once the caller has returned, like any task on the main thread.
    static QCoro::Task<> run(
        QPointer<AgentSession> session, quint64 generation, CancellationToken cancel);

    // Identical calls have equal keys: the same name and exactly the same arguments text.
    static QString callKey(const LLMToolCall& call);

private:
    static constexpr int kMaxIdenticalCalls = 3;
    static constexpr int kMaxEmptyAnswers = 3;

    enum class Step { Ask, End };

    AgentTurn(QPointer<AgentSession> session, quint64 generation, CancellationToken cancel);

    bool isCurrent() const;
    QCoro::Task<> loop();
    // The settings for this turn; nothing when the turn is cancelled while they are read.
    QCoro::Task<std::optional<AISettings>> settings();
    // One request and what follows it; nullopt when the session went away or was cleared.
    QCoro::Task<std::optional<Step>> ask();
    QCoro::Task<std::optional<Step>> runTools(const QList<LLMToolCall>& calls);
    QCoro::Task<ToolResult> execute(const LLMToolCall& call, bool repeated);
    Step afterPlainAnswer(const QString& content, const std::optional<QString>& finishReason);
    Step afterEmptyAnswer();
    Step countStep();

    QPointer<AgentSession> m_session;
    quint64 m_generation;
    CancellationToken m_cancel;
    int m_steps = 0;
    int m_emptyAnswers = 0;
    QHash<QString, int> m_callCounts;
};

} // namespace wendroft
