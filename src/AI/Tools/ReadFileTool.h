#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// read_file: a document's lines with line numbers, a page at a time.
class ReadFileTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    static constexpr int kPageLines = 600; // the default range, named in the schema

    // The definition the model reads, and what a call must give.
    static ToolDefinition schema();

    ToolSummary summary(const ToolArgs& args) const override;

private:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
