/*
 * Moves one document to the Trash once the user has agreed. `perform` checks the path, waits for
 * the answer and then trashes the file, and a failure or a refusal ends it before the next step.
 */
#include "AI/Tools/DeleteFileTool.h"

#include "AI/Core/AgentEnvironment.h"
#include "AI/Tools/ToolSupport.h"
#include "Support/Localization.h"

namespace wendroft {

using namespace Qt::StringLiterals;

ToolDefinition DeleteFileTool::schema()
{
    using namespace ToolSupport::SchemaTypes;
    return ToolDefinition::make(u"delete_file"_s,
        u"Move a document to the Trash. The user is asked to confirm."_s,
        { { u"path"_s, kString, u"Path relative to the workspace root."_s } }, { u"path"_s });
}

ToolSummary DeleteFileTool::summary(const ToolArgs& args) const
{
    return { u"trash"_s,
        L(u"ai.tool.delete"_s).arg(ToolSupport::displayName(args.nonEmptyString(u"path"_s))),
        std::nullopt };
}

QCoro::Task<std::expected<ToolResult, ToolError>> DeleteFileTool::perform(
    ToolArgs args, AgentEnvironment& env, CancellationToken cancel) const
{
    const QString path = args.nonEmptyString(u"path"_s).value_or(QString());
    // The user is asked about the file the path really names, so it is checked first.
    const auto shown = env.checkTrash(path);
    if (!shown)
        co_return std::unexpected(shown.error());
    const ApprovalRequest request { ApprovalRequest::Kind::Delete, L(u"ai.approve.delete.title"_s),
        *shown };
    // The coroutine can be suspended here while the user decides. `args` was taken by value, but
    // `env` is a reference and must outlive the task. A refusal is returned as a result, not as an
    // error.
    if (!co_await env.confirm(request, cancel)) {
        co_return ToolResult::declined(
            u"The user declined to delete the file. Do not retry; ask what they want instead."_s);
    }
    // Can still fail after a successful check, since the file may have changed during the wait.
    if (auto trashed = env.trash(path); !trashed)
        co_return std::unexpected(trashed.error());
    ToolResult result;
    result.text = u"OK: moved "_s + path + u" to the Trash."_s;
    co_return result;
}

} // namespace wendroft
