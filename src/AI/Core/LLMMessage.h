#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace wendroft {

// A tool call the model asked for; the arguments are its JSON text, unparsed.
struct LLMToolCall
{
    QString id;
    QString name;
    QString arguments;

    friend bool operator==(const LLMToolCall&, const LLMToolCall&) = default;
};

// One message of the conversation with the model service, and its wire form.
struct LLMMessage
{
    enum class Role { System, User, Assistant, Tool };

    Role role = Role::User;
    QString content;
    QList<LLMToolCall> toolCalls; // assistant messages only
    std::optional<QString> toolCallID; // tool messages only
    std::optional<QString> context; // user messages: the editor context sent with them

    // The role's name on the wire ("system", "user", "assistant", "tool").
    static QString wireName(Role role);
    // With includeContext, a user message's context goes in front of its text.
    QJsonObject json(bool includeContext) const;

    friend bool operator==(const LLMMessage&, const LLMMessage&) = default;
};

} // namespace wendroft
