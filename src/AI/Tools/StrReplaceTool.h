#pragma once

#include "AI/Tools/SpecifiedTool.h"

namespace wendroft {

// str_replace: replaces an exact piece of a document's text.
class StrReplaceTool final : public SpecifiedTool
{
public:
    using SpecifiedTool::SpecifiedTool;

    ToolSummary summary(const ToolArgs& args) const override;
    QCoro::Task<std::expected<ToolResult, ToolError>> run(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;
};

} // namespace wendroft
