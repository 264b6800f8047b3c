/*
 * Turns one conversation message into the JSON object sent to the model service. json() writes the
 * role name it gets from wireName() and then adds the fields which that role needs, so a tool
 * message names the call it answers and an assistant message lists the calls it made. Both
 * functions switch over the role without a default, so a new role needs a case in each.
 */
#include "AI/Core/LLMMessage.h"

#include <QJsonArray>

namespace wendroft {

QString LLMMessage::wireName(Role role)
{
    switch (role) {
    case Role::System:
        return QStringLiteral("system");
    case Role::User:
        return QStringLiteral("user");
    case Role::Assistant:
        return QStringLiteral("assistant");
    case Role::Tool:
        return QStringLiteral("tool");
    }
    return {};
}

QJsonObject LLMMessage::json(bool includeContext) const
{
    QJsonObject object { { QStringLiteral("role"), wireName(role) } };
    switch (role) {
    case Role::System:
        object.insert(QStringLiteral("content"), content);
        break;
    case Role::User:
        if (includeContext && context && !context->isEmpty())
            object.insert(QStringLiteral("content"), *context + QStringLiteral("\n\n") + content);
        else
            object.insert(QStringLiteral("content"), content);
        break;
    case Role::Assistant: {
        // A turn that only calls tools gets a null content; one with neither text nor calls keeps
        // the empty string.
        if (content.isEmpty() && !toolCalls.isEmpty())
            object.insert(QStringLiteral("content"), QJsonValue::Null);
        else
            object.insert(QStringLiteral("content"), content);
        // Without calls the "tool_calls" key is left out rather than sent as an empty array.
        if (toolCalls.isEmpty())
            break;
        QJsonArray calls;
        for (const LLMToolCall& call : toolCalls) {
            calls.append(QJsonObject {
                { QStringLiteral("id"), call.id },
                { QStringLiteral("type"), QStringLiteral("function") },
                { QStringLiteral("function"),
                    QJsonObject { { QStringLiteral("name"), call.name },
                        { QStringLiteral("arguments"), call.arguments } } },
            });
        }
        object.insert(QStringLiteral("tool_calls"), calls);
        break;
    }
    case Role::Tool:
        object.insert(QStringLiteral("tool_call_id"), toolCallID.value_or(QString()));
        object.insert(QStringLiteral("content"), content);
        break;
    }
    return object;
}

} // namespace wendroft
