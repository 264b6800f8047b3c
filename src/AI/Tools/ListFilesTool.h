#pragma once

#include "AI/Tools/SpecifiedTool.h"

namespace wendroft {

// list_files: the workspace's documents and folders below a folder.
class ListFilesTool final : public SpecifiedTool
{
public:
    using SpecifiedTool::SpecifiedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
