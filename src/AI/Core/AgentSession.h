#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/AgentEnvironment.h"
#include "AI/Core/AgentSessionChange.h"
#include "AI/Core/AgentTool.h"
#include "AI/Core/CancellationToken.h"
#include "AI/Core/ChatItem.h"
#include "AI/Core/LLMClient.h"
#include "AI/Core/LLMMessage.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace wendroft {

// The writing assistant's conversation in one document window: the transcript the chat panel
// shows and the history sent to the model. A turn asks the model, runs the tools it requests and
// asks again until it answers in plain text. Main thread only; turns and reverts are tasks that
// hold the session weakly and stop touching it once it is gone or cleared.
class AgentSession : public QObject
{
    Q_OBJECT
public:
    using Change = AgentSessionChange;

    struct Options
    {
        // Read at the start of every turn; empty: the standard user defaults and a fresh read of
        // the keychain.
        std::function<AISettings()> settings;
        LLMClientOptions client;
        // The moment the system prompt is dated with; empty: the current time.
        std::function<QDateTime()> now;
    };

    static constexpr int kMaxSteps = 24; // model requests in one turn

    AgentSession(std::shared_ptr<AgentEnvironment> env, AgentTools tools, Options options = {});
    ~AgentSession() override;

    const QList<ChatItem>& items() const { return m_items; }
    bool isRunning() const { return m_isRunning; }
    // What the running turn is doing, localized; absent when idle.
    const std::optional<QString>& status() const { return m_status; }
    // The conversation as the model is sent it, oldest first, without the system message.
    const QList<LLMMessage>& history() const { return m_messages; }
    // The one observer, called right after each change; replaces the previous one.
    void setOnChange(std::function<void(Change)> onChange) { m_onChange = std::move(onChange); }

    // Starts a turn with the message; ignored when blank, while a turn runs or a revert runs.
    void send(const QString& text);
    void cancel();
    // Runs the last turn again on the unchanged history, continuing its change journal.
    void retry();
    // Undoes the changes of the last turn; ignored while a turn or a revert runs.
    void revert();
    // Starts a new conversation; work of the old one that resumes later leaves no trace.
    void clear();

private:
    friend class AgentTurn;

    static QCoro::Task<> revertTask(QPointer<AgentSession> session, quint64 generation);

    void start();
    int append(ChatItem item);
    void announce(Change change);
    void setStatus(const QString& text);
    // A plain notice, a failure, or a failure the user can try again.
    enum class Notice { Plain, Error, RetryableError };
    void notice(const QString& text, Notice kind);
    void removeChangeFooters();
    // Adds pieces of a streaming answer to its item, making the item at the first piece.
    void streamAssistant(std::optional<int>& index, const QString& text, const QString& reasoning);
    // Ends the answer's item and gives its trimmed text; an item left empty is removed.
    QString closeAssistant(std::optional<int> index);
    // What every ending of a turn does but a clear.
    void endTurn(bool cancelled);

    std::shared_ptr<AgentEnvironment> m_env;
    AgentTools m_tools;
    QHash<QString, std::shared_ptr<const AgentTool>> m_toolsByName;
    std::function<QCoro::Task<AISettings>()> m_settings;
    std::function<QDateTime()> m_now;
    LLMClient m_client;
    QList<ChatItem> m_items;
    QList<LLMMessage> m_messages;
    std::optional<CancellationToken> m_task; // the running turn's
    bool m_isRunning = false;
    bool m_reverting = false;
    std::optional<QString> m_status;
    quint64 m_generation = 0; // raised by clear()
    std::function<void(Change)> m_onChange;
};

} // namespace wendroft
