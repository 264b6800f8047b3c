/*
 * Puts assistant text into editor tabs, creates new documents on disk and opens files at a line.
 * `write` and `open` first locate a target, and `show` or `create` turns it into a tab;
 * `replaceSelection` works on the tab of the selection held by `m_turn`. Changed text is recorded
 * on `m_turn` with its state before and after, and a created file with its path and version, so
 * each snapshot has to be taken before the editor is touched. Receipts carry text read back from
 * the tab, not the text that was asked for.
 */
#include "AI/Integration/AgentTabEditor.h"
#include "AI/Integration/EnvironmentMessages.h"
#include "AI/Integration/WorkspaceAgentEnvironment.h"
#include "AI/Integration/WorkspacePaths.h"
#include "Document/FileSystem.h"
#include "Editor/EditorController.h"

#include <QFileInfo>

namespace wendroft {

using namespace Qt::StringLiterals;
using namespace EnvironmentMessages;

namespace {

// Takes its argument by value because the replacement happens in place. Only pairs change:
// "a\r\nb" becomes "a\nb", while a lone carriage return stays.
QString withLineFeeds(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s);
}

} // namespace

std::expected<AgentWriteReceipt, ToolError> WorkspaceAgentEnvironment::write(
    const AgentWrite& request)
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    const FocusKeeper focus(*this);
    const auto target = locate(request.path);
    if (!target)
        return std::unexpected(target.error());
    const QString rawPath = request.path.value_or(QString());
    // Starts out as an error only to have a value; each branch below either assigns it or returns.
    std::expected<AgentWindow::TabId, ToolError> tab = refuse(kCouldNotLoad);
    bool created = false;
    // An existing tab wins over the disk, so its document can be written even when no file exists
    // at the path. The document check applies to files that have no tab yet.
    if (target->tab) {
        tab = *target->tab;
    } else if (target->path && QFileInfo::exists(*target->path)) {
        if (auto document = WorkspacePaths::requireDocument(*target->path, rawPath); !document)
            return std::unexpected(document.error());
        tab = show(*target);
    } else if (!request.create) {
        return refuse(u"File not found: "_s + rawPath + u". Use write_file to create it."_s);
    } else {
        // `create` has already saved the text and recorded a `CreateStep`. The common path below
        // still runs, and adds an `EditStep` only if the tab ends up with text other than what it
        // had loaded.
        tab = create(*target, rawPath, request.text);
        created = true;
    }
    if (!tab)
        return std::unexpected(tab.error());
    if (!m_window || !m_window->load(*tab))
        return refuse(kCouldNotLoad);

    if (m_window->currentTab() != *tab)
        m_window->select(*tab);
    // Has to be read after loading and before `putText`, since it becomes the "before" half of the
    // recorded step. A tab without readable text is refused here, before anything is changed.
    const std::optional<QString> before = tabText(*tab);
    if (!before)
        return refuse(kCouldNotLoad);
    const QString after = putText(*tab, withLineFeeds(request.text));
    // Compares the editor's text with its earlier text, so a write that leaves the document as it
    // was adds no step to the turn.
    if (after != *before)
        m_turn.record(EditStep { *tab, name(*tab), *before, after });
    return AgentWriteReceipt { name(*tab), created, tabText(*tab).value_or(QString()) };
}

// Replaces the whole text of a tab in whichever mode its editor is in and returns the text that
// results. Source mode takes the text literally and is read back; otherwise the result of
// `applyMarkdown` is returned, which lets `write` record what the editor really holds.
QString WorkspaceAgentEnvironment::putText(AgentWindow::TabId tab, const QString& text)
{
    AgentTabEditor* editor = m_window ? m_window->editor(tab) : nullptr;
    if (!editor)
        return QString();
    if (editor->isSourceMode()) {
        editor->replaceSource(text);
        return editor->sourceText();
    }
    return editor->applyMarkdown(text);
}

std::expected<AgentWriteReceipt, ToolError> WorkspaceAgentEnvironment::replaceSelection(
    const QString& markdown)
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    const std::optional<SelectionSnapshot>& snapshot = m_turn.selection();
    if (!snapshot || !isOpen(snapshot->tab)) {
        return refuse(u"There is no selection or cursor position to work with. Use str_replace "
                      u"or insert_lines instead."_s);
    }
    const AgentWindow::TabId tab = snapshot->tab;
    AgentTabEditor* editor = (*window)->editor(tab);
    // The stored range means something only for the same editor, revision and mode it was taken
    // from. A range taken at revision 5, for instance, is refused once the editor is at revision
    // 6, because it could then cover other text.
    if (!editor || editor != snapshot->editor || editor->revision() != snapshot->revision
        || editor->isSourceMode() != snapshot->isSourceMode) {
        return refuse(u"The document has changed since the user sent the message, so the "
                      u"selection is no longer reliable. Use str_replace or replace_lines "
                      u"instead."_s);
    }
    const FocusKeeper focus(*this);
    if ((*window)->currentTab() != tab)
        (*window)->select(tab);
    const QString before = tabText(tab).value_or(QString());
    editor->replaceRange(snapshot->range, withLineFeeds(markdown));
    const QString after = tabText(tab).value_or(QString());
    if (after != before)
        m_turn.record(EditStep { tab, name(tab), before, after });
    return AgentWriteReceipt { name(tab), false, tabText(tab).value_or(QString()) };
}

std::expected<void, ToolError> WorkspaceAgentEnvironment::open(
    const QString& path, std::optional<int> line)
{
    const FocusKeeper focus(*this);
    const auto target = locate(path);
    if (!target)
        return std::unexpected(target.error());
    // Only documents open in the editor; a file already in a tab shows as it is.
    if (!target->tab && target->path && QFileInfo::exists(*target->path)) {
        if (auto document = WorkspacePaths::requireDocument(*target->path, path); !document)
            return std::unexpected(document.error());
    }
    const auto tab = show(*target);
    if (!tab)
        return std::unexpected(tab.error());
    // Scrolling comes after `show`, which has selected and loaded the tab or opened the file.
    // Without a line the view is left alone.
    if (AgentTabEditor* editor = m_window ? m_window->editor(*tab) : nullptr; editor && line)
        editor->scrollToLine(*line);
    return {};
}

// Brings a target to the front and returns its tab. A known tab is selected if it isn't current
// and then loaded; a path on disk is opened first. A target with neither a tab nor an existing
// file is refused.
std::expected<AgentWindow::TabId, ToolError> WorkspaceAgentEnvironment::show(const Target& target)
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    if (target.tab) {
        if ((*window)->currentTab() != *target.tab)
            (*window)->select(*target.tab);
        if (!(*window)->load(*target.tab))
            return refuse(kCouldNotLoad);
        return *target.tab;
    }
    if (target.path && QFileInfo::exists(*target.path)) {
        if (!(*window)->openFile(*target.path))
            return refuse(u"Could not open the file."_s);
        // `openFile` is only tested for success, so the tab is found again through its path.
        const auto tab = tabReferringTo(*target.path);
        if (!tab)
            return refuse(u"Could not select the requested file."_s);
        return *tab;
    }
    return refuse(u"File not found."_s);
}

// Makes the parent folders and only then tests containment, when the whole folder chain exists and
// its links can be resolved. A path that already has a tab is exempt, and without a workspace root
// there is nothing to compare with. Folders made here stay even when the path is refused.
std::expected<void, ToolError> WorkspaceAgentEnvironment::insideAfterMakingFolders(
    const QString& path, const QString& rawPath) const
{
    if (auto made = FileSystem::makeFolders(FileSystem::folderOf(path)); !made)
        return std::unexpected(SystemFailure { made.error().message() });
    // A folder on the way may have been swapped for a link since the path was resolved.
    const std::optional<QString> root = m_window ? m_window->workspaceRoot() : std::nullopt;
    if (root && !tabReferringTo(path) && !WorkspacePaths::isInside(path, *root))
        return refuse(outsideMessage(rawPath));
    return {};
}

// Name checks come first, so a refused name leaves no folders behind. Then the folders are made,
// the file is saved and read back, the step is recorded and the file is shown.
std::expected<AgentWindow::TabId, ToolError> WorkspaceAgentEnvironment::create(
    const Target& target, const QString& rawPath, const QString& text)
{
    if (!target.path)
        return refuse(u"Cannot create "_s + WorkspacePaths::quoted(rawPath) + u"."_s);
    QString path = *target.path;
    // The suffix is added before the checks below, so they judge the final name: "notes" becomes
    // "notes.md" and is refused if "notes.md" already exists.
    if (WorkspacePaths::extension(path).isEmpty())
        path += u".md"_s;
    if (auto document = WorkspacePaths::requireDocument(path, rawPath); !document)
        return std::unexpected(document.error());
    if (WorkspacePaths::hasHiddenComponent(displayPath(path)))
        return refuse(u"Hidden files are not allowed."_s);
    // A dangling link counts as taken: writing through it would create its target.
    if (FileSystem::itemExists(path))
        return refuse(alreadyExistsMessage(rawPath));
    if (auto inside = insideAfterMakingFolders(path, rawPath); !inside)
        return std::unexpected(inside.error());
    MarkdownFile file(path, std::nullopt, std::nullopt);
    if (auto saved = file.save(withLineFeeds(text), [] { return true; }); !saved)
        return std::unexpected(SystemFailure { saved.error().localizedDescription() });
    const auto contents = MarkdownFile::readContents(path);
    // Two failures are told apart by the type but treated alike: the read itself failed, or it
    // succeeded and found no contents.
    if (!contents || !*contents)
        return refuse(u"Could not verify the created file."_s);
    // The version comes from the bytes read back, so it describes the file as it is on disk.
    // Recording before `show` keeps the step even if the tab cannot be opened.
    m_turn.record(CreateStep { path, MarkdownFile::version(**contents) });
    return show(Target { std::nullopt, path });
}

} // namespace wendroft
