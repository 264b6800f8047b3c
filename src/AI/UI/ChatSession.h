#pragma once

#include "AI/Core/AgentSessionChange.h"
#include "AI/Core/ChatItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace wendroft {

// What the chat panel needs of a conversation: its transcript, whether and what a turn is doing,
// one observer of its changes and the user's commands. The window's AgentSession stands behind it
// (AgentChatSession). Main thread only.
class ChatSession
{
public:
    virtual ~ChatSession() = default;

    virtual const QList<ChatItem>& items() const = 0;
    virtual bool isRunning() const = 0;
    virtual std::optional<QString> status() const = 0;
    // The one observer, called right after each change; replaces the previous one.
    virtual void setOnChange(std::function<void(AgentSessionChange)> onChange) = 0;

    virtual void send(const QString& text) = 0;
    virtual void cancel() = 0;
    virtual void retry() = 0;
    virtual void revert() = 0;
    virtual void clear() = 0;
};

} // namespace wendroft
