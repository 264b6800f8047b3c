#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// read_file: a document's lines with line numbers, a page at a time.
class ReadFileTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
