#include "AI/Core/AgentTool.h"

#include "AI/Core/AgentEnvironment.h"

namespace wendroft {

using namespace Qt::StringLiterals;

QCoro::Task<std::expected<ToolResult, ToolError>> AgentTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const
{
    if (std::optional<ToolError> error = refusal(args, env))
        co_return std::unexpected(std::move(*error));
    co_return co_await perform(std::move(args), env, cancel);
}

std::optional<ToolError> AgentTool::refusal(const ToolArgs& args, const AgentEnvironment& env) const
{
    const ToolDefinition& tool = definition();
    const std::optional<ToolFailure> problem = args.problem(tool);
    if (!problem)
        return std::nullopt;
    if (tool.firstCheck == ToolDefinition::FirstCheck::Document) {
        if (const auto document = env.read(args.nonEmptyString(u"path"_s)); !document)
            return document.error();
    }
    return ToolError(*problem);
}

} // namespace wendroft
