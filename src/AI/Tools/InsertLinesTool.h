/*
 * Declares a tool that adds no state of its own, so a call depends on its arguments and the
 * environment handed to it.
 */
#pragma once

#include "AI/Tools/SpecifiedTool.h"

namespace wendroft {

// insert_lines: inserts Markdown after a line.
class InsertLinesTool final : public SpecifiedTool
{
public:
    using SpecifiedTool::SpecifiedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
