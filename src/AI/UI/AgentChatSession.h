/*
 * Adapts an AgentSession to the ChatSession interface by passing each call straight on, so the
 * panel depends only on the interface. It keeps no state besides the reference.
 */
#pragma once

#include "AI/Core/AgentSession.h"
#include "AI/UI/ChatSession.h"

namespace wendroft {

// The chat panel's view of an agent session, which must outlive it.
class AgentChatSession final : public ChatSession
{
public:
    explicit AgentChatSession(AgentSession& session)
        : m_session(session)
    { }

    const QList<ChatItem>& items() const override { return m_session.items(); }
    bool isRunning() const override { return m_session.isRunning(); }
    std::optional<QString> status() const override { return m_session.status(); }
    void setOnChange(std::function<void(AgentSessionChange)> onChange) override
    {
        // The callback is handed to the session and not kept here; destroying this object does not
        // clear it.
        m_session.setOnChange(std::move(onChange));
    }
    void send(const QString& text) override { m_session.send(text); }
    void cancel() override { m_session.cancel(); }
    void retry() override { m_session.retry(); }
    void revert() override { m_session.revert(); }
    void clear() override { m_session.clear(); }

private:
    AgentSession& m_session;
};

} // namespace wendroft
