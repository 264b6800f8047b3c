#pragma once

#include "AI/Tools/DefinedTool.h"

namespace wendroft {

// open_file: opens a document in a tab, optionally at a line.
class OpenFileTool final : public DefinedTool
{
public:
    using DefinedTool::DefinedTool;

    // The definition the model reads, and what a call must give.
    static ToolDefinition schema();

    ToolSummary summary(const ToolArgs& args) const override;

private:
    QCoro::Task<std::expected<ToolResult, ToolError>> perform(
        ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const override;

private:
    // The asked line within the document's lines: the editor scrolls to the line the reply names.
    static int shownLine(qint64 asked, const QString& path, const AgentEnvironment& env);
};

} // namespace wendroft
