/*
 * Renames or moves a document once the user has agreed. perform() runs in a fixed order:
 * checkMove() resolves the two paths, confirm() shows the resolved places and suspends until there
 * is an answer, and move() does the work. Each step can end the call, so the move is not tried
 * after a failed check or a refusal.
 */
#include "AI/Tools/MoveFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Shared by both parameters, so a call that lacks either one gets the same message.
const QString kBothRequired = u"from and to are required."_s;

} // namespace

ToolDefinition MoveFileTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    using Given = ToolDefinition::Given;
    return ToolDefinition::make(u"move_file"_s,
        u"Rename or move a document inside the workspace. The user is asked to confirm."_s,
        {
            { u"from"_s, kString, u"Current path, relative to the workspace root."_s,
                Given::NonBlank, kBothRequired },
            { u"to"_s, kString,
                u"New path, relative to the workspace root. Missing folders are created."_s,
                Given::NonBlank, kBothRequired },
        },
        { u"from"_s, u"to"_s });
}

ToolSummary MoveFileTool::summary(const ToolArgs& args) const
{
    return { u"arrow.right.doc.on.clipboard"_s,
        L(u"ai.tool.move"_s).arg(ToolSupport::displayName(args.nonEmptyString(u"from"_s))),
        args.nonEmptyString(u"to"_s) };
}

QCoro::Task<std::expected<ToolResult, ToolError>> MoveFileTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const
{
    const QString from = args.nonEmptyString(u"from"_s).value_or(QString());
    const QString to = args.nonEmptyString(u"to"_s).value_or(QString());
    // The user is asked about the places the paths really name, so they are checked first.
    const auto plan = env.checkMove(from, to);
    if (!plan)
        co_return std::unexpected(plan.error());
    const ApprovalRequest request { ApprovalRequest::Kind::Move, L(u"ai.approve.move.title"_s),
        plan->from + u"  →  "_s + plan->to };
    // A refusal is returned as a result, not as an error, and its text tells the model not to try
    // again.
    if (!co_await env.confirm(request, cancel)) {
        co_return ToolResult::declined(
            u"The user declined to move the file. Do not retry; ask what they want instead."_s);
    }
    // move() gets the paths as given in the call, not the ones in `plan`, and can still fail after
    // a passed check, so its error is handled separately.
    if (auto moved = env.move(from, to); !moved)
        co_return std::unexpected(moved.error());
    ToolResult result;
    result.text = u"OK: moved "_s + from + u" to "_s + to + u"."_s;
    // The target is the new path, since the old one no longer names the document.
    result.target = OpenTarget { to, std::nullopt };
    co_return result;
}

} // namespace wendroft
