#pragma once

#include "AI/Core/AITestSupport.h"
#include "AI/Core/AgentTool.h"
#include "AI/Core/InMemoryAgentEnvironment.h"
#include "AI/Tools/AgentToolbox.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace wendroft::testing {

// The standard tool of that name.
inline std::shared_ptr<const AgentTool> standardTool(const QString& name)
{
    for (const auto& tool : AgentToolbox::standard()) {
        if (tool->definition().name == name)
            return tool;
    }
    ADD_FAILURE() << "no tool " << name.toStdString();
    return nullptr;
}

inline ToolArgs arguments(const char* json)
{
    const auto args = ToolArgs::parse(QString::fromUtf8(json));
    EXPECT_TRUE(args) << "bad test arguments " << json;
    return args.value_or(ToolArgs());
}

inline std::expected<ToolResult, ToolError> runTool(
    const AgentTool& tool, const char* json, AgentEnvironment& env, CancellationToken cancel = {})
{
    return QCoro::waitFor(tool.run(arguments(json), env, cancel));
}

// What the model reads of an outcome: the result's text, or "Error: " and the failure's message.
inline QString modelText(const std::expected<ToolResult, ToolError>& outcome)
{
    if (outcome)
        return outcome->text;
    if (const auto* failure = std::get_if<ToolFailure>(&outcome.error()))
        return QStringLiteral("Error: ") + failure->message;
    if (const auto* system = std::get_if<SystemFailure>(&outcome.error()))
        return QStringLiteral("Error: ") + system->description;
    return QStringLiteral("Cancelled");
}

// The lines "1".."count", each followed by a line feed.
inline QString numberLines(int count)
{
    QString text;
    for (int line = 1; line <= count; ++line)
        text += QString::number(line) + u'\n';
    return text;
}

} // namespace wendroft::testing
