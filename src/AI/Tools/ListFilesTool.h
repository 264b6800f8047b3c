#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// list_files: the workspace's documents and folders below a folder.
class ListFilesTool final : public DefinedTool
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
