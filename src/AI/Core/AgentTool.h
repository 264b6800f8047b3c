#pragma once

#include "AI/Core/CancellationToken.h"
#include "AI/Core/ToolArgs.h"
#include "AI/Core/ToolDefinition.h"
#include "AI/Core/ToolError.h"
#include "AI/Core/ToolResult.h"
#include "AI/Core/ToolSummary.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <expected>
#include <memory>
#include <optional>

namespace wendroft {

class AgentEnvironment;

// One capability the assistant offers the model: it describes itself, summarises a call for the
// chat card and runs a call against the environment on the main thread. Every call is checked
// against the tool's schema before the tool performs it.
class AgentTool
{
public:
    AgentTool() = default;
    AgentTool(const AgentTool&) = delete;
    AgentTool& operator=(const AgentTool&) = delete;
    virtual ~AgentTool() = default;

    virtual const ToolDefinition& definition() const = 0;
    // Must not fail: it also gets empty arguments when the call's arguments do not parse.
    virtual ToolSummary summary(const ToolArgs& args) const = 0;
    // Refuses arguments the schema does not accept (a required one missing or of the wrong kind,
    // a value outside its allowed list) with the message the definition gives; else performs.
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const;

protected:
    // Gets only arguments the schema accepts. May suspend for a confirmation or a download;
    // `cancel` tells that the turn was stopped.
    virtual QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const = 0;

private:
    std::optional<ToolError> refusal(const ToolArgs& args, const AgentEnvironment& env) const;
};

// The tools of a session, in the order the model sees them. Shared, so that a call that is still
// running keeps its tool when the session goes away.
using AgentTools = QList<std::shared_ptr<const AgentTool>>;

} // namespace wendroft
