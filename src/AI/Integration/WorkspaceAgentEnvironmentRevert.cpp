/*
 * Undoes the journaled turn, newest step first. revertTurn first asks about open documents whose
 * text is no longer what the assistant left, then hands one step at a time to undoStep, which
 * picks the handler for its kind. A step leaves the journal only after it was undone, so when one
 * fails, that step and the older ones remain for another attempt. The handlers check identities
 * and occupied paths before they touch a file, and refuse rather than overwrite.
 */
#include "AI/Integration/AgentTabEditor.h"
#include "AI/Integration/EnvironmentMessages.h"
#include "AI/Integration/FileMove.h"
#include "AI/Integration/Trash.h"
#include "AI/Integration/WorkspaceAgentEnvironment.h"
#include "AI/Integration/WorkspacePaths.h"
#include "Document/FileSystem.h"
#include "Support/Localization.h"

#include <cerrno>

namespace wendroft {

using namespace Qt::StringLiterals;
using namespace EnvironmentMessages;

namespace {

// Reduces an error to its text for the partial-revert message; kinds other than these two give an
// empty string.
QString reasonOf(const ToolError& error)
{
    if (const auto* failure = std::get_if<ToolFailure>(&error))
        return failure->message;
    if (const auto* system = std::get_if<SystemFailure>(&error))
        return system->description;
    return QString();
}

} // namespace

QList<WorkspaceAgentEnvironment::DocumentEdits> WorkspaceAgentEnvironment::editedDocuments() const
{
    QList<DocumentEdits> documents;
    for (const JournalStep& step : m_turn.steps()) {
        const auto* edit = std::get_if<EditStep>(&step);
        if (!edit)
            continue;
        // Merges a tab's edits into one entry that keeps the first "before" and the latest name
        // and "after": edits from A to B and from B to C become A and C.
        const auto known = std::ranges::find(documents, edit->tab, &DocumentEdits::tab);
        if (known == documents.end()) {
            documents.append({ edit->tab, edit->name, edit->before, edit->after });
        } else {
            known->name = edit->name;
            known->after = edit->after;
        }
    }
    return documents;
}

QStringList WorkspaceAgentEnvironment::conflicts(const QList<DocumentEdits>& documents) const
{
    QStringList names;
    // Text equal to "after" is untouched since the turn, and text equal to "before" is already
    // undone, so only a third state is a conflict. Closed tabs are skipped here; undoStep refuses
    // them later.
    for (const DocumentEdits& document : documents) {
        if (!isOpen(document.tab))
            continue;
        const std::optional<QString> text = tabText(document.tab);
        if (text && *text != document.after && *text != document.before)
            appendOnce(names, document.name);
    }
    return names;
}

QCoro::Task<std::expected<QStringList, ToolError>> WorkspaceAgentEnvironment::revertTurn()
{
    if (!m_window)
        co_return refuse(kWindowClosed);
    if (m_turn.isEmpty())
        co_return QStringList();
    // The user may go on editing while the question is up: what changed meanwhile is asked about
    // too before anything is overwritten.
    QStringList agreed;
    // Asks again only when a name turns up that was not yet agreed to. After a yes to a.md,
    // finding a.md and b.md asks about both, while finding a.md alone ends the loop. With no
    // conflicts nothing is asked.
    for (QStringList found = conflicts(editedDocuments());
         std::ranges::any_of(found, [&](const QString& name) { return !agreed.contains(name); });
         found = conflicts(editedDocuments())) {
        const ApprovalRequest request { ApprovalRequest::Kind::Revert,
            L(u"ai.approve.revert.title"_s),
            L(u"ai.approve.revert.detail"_s).arg(found.join(u", "_s)) };
        // Declining ends the revert before any step is undone, so the journal stays whole.
        if (!co_await confirm(request, CancellationToken()))
            co_return std::unexpected(ToolError(ToolCancellation {}));
        // The window may have been closed while the question was pending.
        if (!m_window)
            co_return refuse(kWindowClosed);
        agreed = found;
    }

    // Both lists are gathered before the loop because it removes steps from the journal, and the
    // older steps still need to know about the whole turn.
    const QList<DocumentEdits> documents = editedDocuments();
    QStringList created;
    for (const JournalStep& step : m_turn.steps()) {
        if (const auto* create = std::get_if<CreateStep>(&step))
            created.append(create->path);
    }
    QStringList reverted;
    while (!m_turn.isEmpty()) {
        const auto undone = undoStep(m_turn.steps().last(), documents, created);
        if (!undone) {
            // With nothing reported as reverted yet, the step's own error is passed on; otherwise
            // the message names what was already reverted and why it stopped.
            if (reverted.isEmpty())
                co_return std::unexpected(undone.error());
            co_return refuse(
                L(u"ai.revert.partial"_s).arg(reverted.join(u", "_s), reasonOf(undone.error())));
        }
        // Must follow undoStep, which works on a reference to this very step inside the journal.
        m_turn.removeLast();
        // An empty name marks an edit that was skipped because its file was created in the same
        // turn.
        if (!undone->isEmpty())
            appendOnce(reverted, *undone);
    }
    co_return reverted;
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::undoStep(
    const JournalStep& step, const QList<DocumentEdits>& documents, const QStringList& created)
{
    if (const auto* edit = std::get_if<EditStep>(&step)) {
        // The edit is undone through the tab's editor, so a closed tab stops the revert here.
        // isOpen also guarantees the window for the calls below.
        if (!isOpen(edit->tab)) {
            return refuse(u"Reopen "_s + WorkspacePaths::quoted(edit->name)
                + u" before undoing this edit."_s);
        }
        // A created file goes to the trash as a whole when its own step is undone.
        const auto location = m_window->fileLocation(edit->tab);
        // Compares the tab's present location; later moves have been undone by now, so a file that
        // was created, edited and then moved is back at its created path.
        if (location && std::ranges::any_of(created, [&](const QString& path) {
                return WorkspacePaths::refersTo(path, *location);
            }))
            return QString();
        return undoEdit(*edit);
    }
    if (const auto* create = std::get_if<CreateStep>(&step))
        return undoCreate(*create, documents);
    if (const auto* move = std::get_if<MoveStep>(&step))
        return undoMove(*move);
    return undoTrash(std::get<TrashStep>(step));
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::undoEdit(const EditStep& step)
{
    // Declared first so that its destructor runs after the tab switch and the text change,
    // returning focus to the assistant panel if it was there.
    const FocusKeeper focus(*this);
    if (m_window->currentTab() != step.tab)
        m_window->select(step.tab);
    // The replacement works in place, hence the copy: the journal step keeps its original text.
    // Line endings go in as plain "\n".
    putText(step.tab, QString(step.before).replace(u"\r\n"_s, u"\n"_s));
    return step.name;
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::undoCreate(
    const CreateStep& step, const QList<DocumentEdits>& documents)
{
    const QString shown = displayPath(step.path);
    const auto tab = tabReferringTo(step.path);
    const auto contents = MarkdownFile::readContents(step.path);
    if (!contents)
        return std::unexpected(SystemFailure { contents.error().localizedDescription() });
    // Reading succeeded but found no file, which differs from the read error above.
    if (!*contents)
        return refuse(WorkspacePaths::quoted(shown) + u" is missing."_s);
    const MarkdownFile::Version current = MarkdownFile::version(**contents);
    // Both must match: a different file put at this path counts as changed even if its contents
    // are identical.
    const bool unchanged = current.digest == step.revision.digest
        && current.stamp.identity == step.revision.stamp.identity;
    // True when the tab showing the file has edits journaled in this turn.
    const bool ownEdits
        = tab && std::ranges::find(documents, *tab, &DocumentEdits::tab) != documents.end();
    const QString changed = WorkspacePaths::quoted(shown) + u" has changed since it was created."_s;
    if (!unchanged) {
        // Only the tab's own save of the assistant's edits (autosave, say) may have changed it.
        const std::shared_ptr<MarkdownFile> file = tab ? m_window->file(*tab) : nullptr;
        // The changed file is accepted only if the tab's own file object matches what is on disk
        // now; a change written by another program is refused.
        if (!ownEdits || !file || !file->matches(current))
            return refuse(changed);
    } else if (tab && !ownEdits && m_window->isDirty(*tab)) {
        // The file on disk is as created, but the tab holds unsaved changes and no journaled
        // edits, so they are not the assistant's and must not be lost.
        return refuse(changed);
    }
    // The file goes to the trash instead of being deleted, so its contents can still be recovered.
    if (auto trashed = Trash::moveToTrash(step.path); !trashed)
        return std::unexpected(trashed.error());
    m_window->fileTrashed(step.path);
    return shown;
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::undoMove(const MoveStep& step)
{
    const QString changed = u"The moved file or its original path has changed."_s;
    // An identity that cannot be read compares unequal, so a missing file is refused as well. The
    // original path must be free.
    if (WorkspacePaths::identity(step.to) != step.identity || FileSystem::itemExists(step.from))
        return refuse(changed);
    if (auto moved = FileMove::moveWithoutReplacing(step.to, step.from); !moved) {
        // Something took the original path between the check above and the move.
        if (moved.error().code == EEXIST)
            return refuse(changed);
        return std::unexpected(SystemFailure { moved.error().message() });
    }
    // The paths are reversed compared with move, so that the window follows the file back.
    m_window->fileMoved(step.to, step.from);
    return displayPath(step.from);
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::undoTrash(const TrashStep& step)
{
    const QString changed = u"The trashed file or its original path has changed."_s;
    // The same two conditions as for a move: the item in the trash is still the one put there, and
    // nothing occupies its original path.
    if (WorkspacePaths::identity(step.trashed) != step.identity
        || FileSystem::itemExists(step.original))
        return refuse(changed);
    // An error here means the file was not moved back, so the step stays in the journal.
    if (auto restored = Trash::restore(step.trashed, step.original); !restored) {
        if (restored.error().code == EEXIST)
            return refuse(changed);
        return std::unexpected(SystemFailure { restored.error().message() });
    }
    return displayPath(step.original);
}

} // namespace wendroft
