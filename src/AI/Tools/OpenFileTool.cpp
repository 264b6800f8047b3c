#include "AI/Tools/OpenFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolSummary OpenFileTool::summary(const ToolArgs& args) const
{
    return { u"arrow.up.right.square"_s,
        L(u"ai.tool.open"_s).arg(ToolSupport::displayName(args.nonEmptyString(u"path"_s))),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> OpenFileTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken) const
{
    const std::optional<QString> path = args.nonEmptyString(u"path"_s);
    if (!path)
        co_return ToolSupport::failure(u"path is required."_s);
    const std::optional<qint64> line = args.integer(u"line"_s);
    const std::optional<int> shownLine = line ? std::optional(int(*line)) : std::nullopt;
    if (auto opened = env.open(*path, shownLine); !opened)
        co_return std::unexpected(opened.error());
    ToolResult result;
    result.text = u"OK: opened "_s + *path
        + (line ? u" at line "_s + QString::number(*line) : QString()) + u"."_s;
    result.target = OpenTarget { *path, shownLine };
    co_return result;
}

} // namespace wendroft
