#pragma once

#include <QString>

#include <variant>

namespace wendroft {

// What a streaming completion reports while the answer arrives.
namespace LLMEvents {

struct Text // a piece of the visible answer
{
    QString text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Reasoning // a piece of the reasoning
{
    QString text;
    friend bool operator==(const Reasoning&, const Reasoning&) = default;
};
struct ToolCall // the name of a requested tool became known; once per call
{
    QString name;
    friend bool operator==(const ToolCall&, const ToolCall&) = default;
};
struct Retrying // an attempt failed and the next one follows after the delay
{
    int attempt = 0; // 1 or 2
    int delaySeconds = 0; // 3 or 8
    QString message; // the failed attempt's error description
    bool serviceBusy = false; // the service answered that it is overloaded or limiting requests
    friend bool operator==(const Retrying&, const Retrying&) = default;
};

} // namespace LLMEvents

using LLMEvent
    = std::variant<LLMEvents::Text, LLMEvents::Reasoning, LLMEvents::ToolCall, LLMEvents::Retrying>;

} // namespace wendroft
