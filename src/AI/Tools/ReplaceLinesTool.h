#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// replace_lines: replaces or deletes a range of lines.
class ReplaceLinesTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    // The definition the model reads, and what a call must give.
    static ToolDefinition schema();

    ToolSummary summary(const ToolArgs& args) const override;

private:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
