#pragma once

#include "AI/Core/LLMMessage.h"

#include <QList>
#include <QString>

#include <optional>

namespace wendroft {

// The whole answer of one completion.
struct LLMResponse
{
    QString content; // the visible text, all pieces joined
    QString reasoning; // the reasoning, all pieces joined
    QList<LLMToolCall> toolCalls;
    std::optional<QString> finishReason; // the last one the service sent
    std::optional<qint64> promptTokens;
    std::optional<qint64> completionTokens;

    friend bool operator==(const LLMResponse&, const LLMResponse&) = default;
};

} // namespace wendroft
