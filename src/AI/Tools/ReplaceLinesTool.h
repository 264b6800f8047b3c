#pragma once

#include "AI/Tools/SpecifiedTool.h"

namespace wendroft {

// replace_lines: replaces or deletes a range of lines.
class ReplaceLinesTool final : public SpecifiedTool
{
public:
    using SpecifiedTool::SpecifiedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
