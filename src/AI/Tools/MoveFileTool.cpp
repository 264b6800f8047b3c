#include "AI/Tools/MoveFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolSummary MoveFileTool::summary(const ToolArgs& args) const
{
    return { u"arrow.right.doc.on.clipboard"_s,
        L(u"ai.tool.move"_s).arg(ToolSupport::displayName(args.nonEmptyString(u"from"_s))),
        args.nonEmptyString(u"to"_s) };
}

QCoro::Task<std::expected<ToolResult, ToolError>> MoveFileTool::run(
    ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const
{
    const std::optional<QString> from = args.nonEmptyString(u"from"_s);
    const std::optional<QString> to = args.nonEmptyString(u"to"_s);
    if (!from || !to)
        co_return ToolSupport::failure(u"from and to are required."_s);
    // The user is asked about the places the paths really name, so they are checked first.
    const auto plan = env.checkMove(*from, *to);
    if (!plan)
        co_return std::unexpected(plan.error());
    const ApprovalRequest request { ApprovalRequest::Kind::Move, L(u"ai.approve.move.title"_s),
        plan->from + u"  →  "_s + plan->to };
    if (!co_await env.confirm(request, cancel)) {
        co_return ToolResult::declined(
            u"The user declined to move the file. Do not retry; ask what they want instead."_s);
    }
    if (auto moved = env.move(*from, *to); !moved)
        co_return std::unexpected(moved.error());
    ToolResult result;
    result.text = u"OK: moved "_s + *from + u" to "_s + *to + u"."_s;
    result.target = OpenTarget { *to, std::nullopt };
    co_return result;
}

} // namespace wendroft
