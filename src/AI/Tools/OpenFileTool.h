#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// open_file: opens a document in a tab, optionally at a line.
class OpenFileTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
