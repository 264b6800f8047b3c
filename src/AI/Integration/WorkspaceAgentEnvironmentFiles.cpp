/*
 * Moves and trashes single documents on disk in two stages. planMove and planTrash validate the
 * model's paths without touching anything; checkMove and checkTrash return such a plan as display
 * paths, while move and trash plan afresh and then act. After the disk changes, the window is told
 * first and the journal gets its step last, so a failed operation leaves no step for a revert to
 * undo.
 */
#include "AI/Integration/EnvironmentMessages.h"
#include "AI/Integration/FileMove.h"
#include "AI/Integration/Trash.h"
#include "AI/Integration/WorkspaceAgentEnvironment.h"
#include "AI/Integration/WorkspacePaths.h"
#include "Document/FileSystem.h"

#include <QFileInfo>

#include <cerrno>

namespace wendroft {

using namespace Qt::StringLiterals;
using namespace EnvironmentMessages;

// Resolves a path that must name an existing document, and returns the absolute path. The caller
// supplies the folder refusal, since moving and deleting word it differently.
std::expected<QString, ToolError> WorkspaceAgentEnvironment::existingDocument(
    const QString& path, const QString& folderMessage) const
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    const auto resolved = resolve(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    const QFileInfo info(*resolved);
    if (!info.exists())
        return refuse(u"File not found: "_s + path);
    if (info.isDir())
        return refuse(folderMessage);
    if (auto document = WorkspacePaths::requireDocument(*resolved, path); !document)
        return std::unexpected(document.error());
    return *resolved;
}

std::expected<AgentMovePlan, ToolError> WorkspaceAgentEnvironment::planMove(
    const QString& from, const QString& to) const
{
    const auto source = existingDocument(from, u"Only documents can be moved, not folders."_s);
    if (!source)
        return std::unexpected(source.error());
    auto destination = resolve(to);
    if (!destination)
        return std::unexpected(destination.error());
    // A destination without an extension takes the source's: moving "a.md" to "b" gives "b.md".
    // This comes before the checks below so that they judge the final path.
    if (WorkspacePaths::extension(*destination).isEmpty())
        *destination += u'.' + QFileInfo(*source).suffix();
    if (auto document = WorkspacePaths::requireDocument(*destination, to); !document)
        return std::unexpected(document.error());
    // The same rule as for created documents: the assistant puts nothing under a hidden name.
    if (WorkspacePaths::hasHiddenComponent(displayPath(*destination)))
        return refuse(u"Hidden files are not allowed."_s);
    // An early answer for the plan; the move itself checks again, because the path can become
    // taken in between.
    if (FileSystem::itemExists(*destination))
        return refuse(alreadyExistsMessage(to));
    return AgentMovePlan { *source, *destination };
}

std::expected<AgentMovePlan, ToolError> WorkspaceAgentEnvironment::checkMove(
    const QString& from, const QString& to) const
{
    const auto plan = planMove(from, to);
    if (!plan)
        return std::unexpected(plan.error());
    return AgentMovePlan { displayPath(plan->from), displayPath(plan->to) };
}

std::expected<void, ToolError> WorkspaceAgentEnvironment::move(
    const QString& from, const QString& to)
{
    // Planned again instead of relying on an earlier checkMove, as files and tabs may have changed
    // since.
    const auto plan = planMove(from, to);
    if (!plan)
        return std::unexpected(plan.error());
    // Done before the move, so a refusal here leaves the source in its place.
    if (auto inside = insideAfterMakingFolders(plan->to, to); !inside)
        return std::unexpected(inside.error());
    // A revert recognises the moved file by its identity, so a file that cannot be identified is
    // not moved at all.
    const auto identity = WorkspacePaths::identity(plan->from);
    if (!identity)
        return refuse(u"Could not identify the original file."_s);
    // EEXIST means that something appeared at the destination after the plan was made; it gets the
    // same message as in the plan.
    if (auto moved = FileMove::moveWithoutReplacing(plan->from, plan->to); !moved) {
        if (moved.error().code == EEXIST)
            return refuse(alreadyExistsMessage(to));
        return std::unexpected(SystemFailure { moved.error().message() });
    }
    if (m_window)
        m_window->fileMoved(plan->from, plan->to);
    // The identity is read again at the new place, and the one taken before the move serves if
    // that fails.
    m_turn.record(
        MoveStep { plan->from, plan->to, WorkspacePaths::identity(plan->to).value_or(*identity) });
    return {};
}

std::expected<WorkspaceAgentEnvironment::TrashPlan, ToolError> WorkspaceAgentEnvironment::planTrash(
    const QString& path) const
{
    const auto resolved = existingDocument(path, u"Only documents can be deleted, not folders."_s);
    if (!resolved)
        return std::unexpected(resolved.error());
    // Taken while the file is still at its original path, as the fallback for the journal step in
    // trash.
    const auto identity = WorkspacePaths::identity(*resolved);
    if (!identity)
        return refuse(u"Could not identify the file."_s);
    return TrashPlan { *resolved, *identity };
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::checkTrash(const QString& path) const
{
    const auto plan = planTrash(path);
    if (!plan)
        return std::unexpected(plan.error());
    return displayPath(plan->path);
}

std::expected<void, ToolError> WorkspaceAgentEnvironment::trash(const QString& path)
{
    const auto plan = planTrash(path);
    if (!plan)
        return std::unexpected(plan.error());
    const auto trashed = Trash::moveToTrash(plan->path);
    if (!trashed)
        return std::unexpected(trashed.error());
    // The window is told even when the platform does not say where the file went.
    if (m_window)
        m_window->fileTrashed(plan->path);
    // The outer value is the success, the inner one the place in the trash. Without a place a
    // revert would have nothing to restore from, so no step is recorded.
    if (*trashed) {
        m_turn.record(TrashStep {
            plan->path, **trashed, WorkspacePaths::identity(**trashed).value_or(plan->identity) });
    }
    return {};
}

} // namespace wendroft
