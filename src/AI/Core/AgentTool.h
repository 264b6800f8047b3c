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

namespace wendroft {

class AgentEnvironment;

// One capability the assistant offers the model: it describes itself, summarises a call for the
// chat card and runs a call against the environment on the main thread.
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
    // May suspend for a confirmation or a download; `cancel` tells that the turn was stopped.
    virtual QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const = 0;
};

// The tools of a session, in the order the model sees them. Shared, so that a call that is still
// running keeps its tool when the session goes away.
using AgentTools = QList<std::shared_ptr<const AgentTool>>;

} // namespace wendroft
