#pragma once

#include "AI/Tools/DefinedTool.h"

#include <chrono>

namespace wendroft {

// search_files: matching lines across the workspace's documents, within a result limit and a
// time limit.
class SearchFilesTool final : public DefinedTool
{
public:
    explicit SearchFilesTool(
        ToolDefinition definition, std::chrono::milliseconds searchTime = std::chrono::seconds(4))
        : DefinedTool(std::move(definition))
        , m_searchTime(searchTime)
    { }

    // The definition the model reads, and what a call must give.
    static ToolDefinition schema();

    ToolSummary summary(const ToolArgs& args) const override;

private:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;

    std::chrono::milliseconds m_searchTime;
};

} // namespace wendroft
