#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// replace_lines: replaces or deletes a range of lines.
class ReplaceLinesTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
