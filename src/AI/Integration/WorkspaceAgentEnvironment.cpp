/*
 * Turns the paths a model writes into open tabs or files, reads documents, lists folders and
 * brackets a turn. A read goes through locate, which tries the current tab, then untitled titles,
 * then resolve; an open tab supplies its editor's text, and only otherwise is the disk read.
 * beginTurn must come before the tools change anything, because it replaces the journal that
 * endTurn and a later revert work from. The window is held weakly, so methods check it before use
 * and either refuse or fall back to a neutral answer.
 */
#include "AI/Integration/WorkspaceAgentEnvironment.h"

#include "AI/Core/MarkdownText.h"
#include "AI/Integration/AgentTabEditor.h"
#include "AI/Integration/EnvironmentMessages.h"
#include "AI/Integration/WorkspaceListing.h"
#include "AI/Integration/WorkspacePaths.h"
#include "Document/FileSystem.h"
#include "Editor/EditorController.h"
#include "Support/Localization.h"

#include <QFileInfo>

namespace wendroft {

using namespace Qt::StringLiterals;
using namespace EnvironmentMessages;

namespace {

// Applies only to files read from disk; the text of an open tab is returned whatever its length.
constexpr qint64 kMaxReadBytes = 5'000'000;

// The text without the given characters at either end.
QString trimmed(const QString& text, QStringView characters)
{
    // Narrows the range [first, last) from both ends: "/docs/ " with the characters "/ " ends at 1
    // and 5, giving "docs". When everything is stripped the two ends meet and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && characters.contains(text[first]))
        ++first;
    while (last > first && characters.contains(text[last - 1]))
        --last;
    return text.sliced(first, last - first);
}

QString trimmedSpaces(const QString& text)
{
    return trimmed(text, u" \t");
}

} // namespace

WorkspaceAgentEnvironment::WorkspaceAgentEnvironment(AgentWindow* window)
    : m_window(window)
{ }

QString WorkspaceAgentEnvironment::noFolderMessage()
{
    return u"No folder is open, so only the documents that are already open can be used. Ask the "
           u"user to open a folder (File ▸ Open Folder…) if you need other files."_s;
}

std::expected<AgentWindow*, ToolError> WorkspaceAgentEnvironment::window() const
{
    // The QPointer becomes null once the window is destroyed, so callers get a refusal instead of
    // a dangling pointer.
    if (!m_window)
        return refuse(kWindowClosed);
    return m_window.data();
}

QString WorkspaceAgentEnvironment::displayPath(const QString& path) const
{
    return WorkspacePaths::displayPath(path, m_window ? m_window->workspaceRoot() : std::nullopt);
}

QString WorkspaceAgentEnvironment::name(AgentWindow::TabId tab) const
{
    // Falls from the file's place to the tab's title, then to the generic untitled label, which
    // also covers a tab that is gone or a closed window.
    if (m_window) {
        if (const auto location = m_window->fileLocation(tab))
            return displayPath(*location);
        if (m_window->tabs().contains(tab))
            return m_window->title(tab);
    }
    return L(u"document.untitled"_s);
}

bool WorkspaceAgentEnvironment::isOpen(AgentWindow::TabId tab) const
{
    return m_window && m_window->tabs().contains(tab);
}

std::optional<AgentWindow::TabId> WorkspaceAgentEnvironment::tabReferringTo(
    const QString& path) const
{
    if (!m_window)
        return std::nullopt;
    // Tabs are tried in window order and the first match wins; untitled tabs have no location and
    // are passed over.
    for (const AgentWindow::TabId tab : m_window->tabs()) {
        const auto location = m_window->fileLocation(tab);
        if (location && WorkspacePaths::refersTo(*location, path))
            return tab;
    }
    return std::nullopt;
}

std::optional<QString> WorkspaceAgentEnvironment::tabText(AgentWindow::TabId tab) const
{
    AgentTabEditor* editor = m_window ? m_window->editor(tab) : nullptr;
    if (!editor)
        return std::nullopt;
    if (editor->isSourceMode())
        return editor->sourceText();
    // markdownSnapshot() hands back a callable; the second pair of parentheses runs it to produce
    // the Markdown.
    return editor->richEditor().markdownSnapshot()();
}

std::expected<QString, ToolError> WorkspaceAgentEnvironment::resolve(const QString& raw) const
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    // Runs on the raw text, before any path is built from it.
    if (auto plain = WorkspacePaths::requireVisibleCharacters(raw); !plain)
        return std::unexpected(plain.error());
    const std::optional<QString> root = (*window)->workspaceRoot();
    QString path;
    // An absolute path needs no folder at this point, while a relative one is joined to the root:
    // with root /w, "a.md" is standardized from /w/a.md.
    if (raw.startsWith(u'/')) {
        path = WorkspacePaths::standardized(raw);
    } else {
        if (!root)
            return refuse(noFolderMessage());
        path = WorkspacePaths::standardized(*root + u'/' + raw);
    }
    // Depth is judged on the displayed path, not on the absolute one.
    if (auto sane = WorkspacePaths::requireSaneDepth(WorkspacePaths::displayPath(path, root));
        !sane)
        return std::unexpected(sane.error());
    // An open document is usable wherever its file lies.
    if (tabReferringTo(path))
        return path;
    // From here on the path belongs to no open tab, so it must lie inside the workspace folder.
    // Existence is not checked; callers that need an existing file test for it themselves.
    if (!root)
        return refuse(noFolderMessage());
    if (WorkspacePaths::isInside(path, *root))
        return path;
    return refuse(outsideMessage(raw));
}

std::expected<WorkspaceAgentEnvironment::Target, ToolError> WorkspaceAgentEnvironment::locate(
    const std::optional<QString>& path) const
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    const QString trimmed = path ? path->trimmed() : QString();
    if (auto plain = WorkspacePaths::requireVisibleCharacters(trimmed); !plain)
        return std::unexpected(plain.error());
    // A missing or blank path means the current document. An untitled one yields a tab without a
    // path, and with no tab open both members stay empty.
    if (trimmed.isEmpty()) {
        const auto current = (*window)->currentTab();
        return Target { current, current ? (*window)->fileLocation(*current) : std::nullopt };
    }
    // Untitled documents have no file to resolve, so they are matched by exact title first. Such a
    // title therefore wins over a file of the same name in the folder.
    for (const AgentWindow::TabId tab : (*window)->tabs()) {
        if (!(*window)->file(tab) && (*window)->title(tab) == trimmed)
            return Target { tab, std::nullopt };
    }
    const auto resolved = resolve(trimmed);
    if (!resolved)
        return std::unexpected(resolved.error());
    // The tab is empty when the file is not open, and the path may name something that does not
    // exist yet.
    return Target { tabReferringTo(*resolved), *resolved };
}

AgentEditorState WorkspaceAgentEnvironment::editorState() const
{
    AgentEditorState state;
    if (!m_window) {
        state.isUntitled = true;
        return state;
    }
    const std::optional<QString> root = m_window->workspaceRoot();
    if (root)
        state.workspaceName = FileSystem::fileName(*root);
    for (const AgentWindow::TabId tab : m_window->tabs())
        state.openPaths.append(name(tab));
    // Without a current tab, only the workspace name and the open paths are filled in.
    const auto current = m_window->currentTab();
    if (!current)
        return state;
    state.activePath = name(*current);
    state.isUntitled = !m_window->file(*current);
    state.isDirty = m_window->isDirty(*current);
    if (AgentTabEditor* editor = m_window->editor(*current)) {
        state.isSourceMode = editor->isSourceMode();
        state.lineCount = MarkdownText::Lines(tabText(*current).value_or(QString())).count();
        state.caretLine = editor->caretLine();
        state.selection = editor->selection();
    }
    return state;
}

std::expected<QList<AgentFileEntry>, ToolError> WorkspaceAgentEnvironment::listFiles(
    const std::optional<QString>& under, Depth depth) const
{
    const auto window = this->window();
    if (!window)
        return std::unexpected(window.error());
    const std::optional<QString> root = (*window)->workspaceRoot();
    if (!root)
        return refuse(noFolderMessage());
    QString base = *root;
    // Blank, "." and "/" all mean the workspace folder itself, so "/" never reaches resolve as the
    // file system's root.
    if (under && !trimmedSpaces(*under).isEmpty() && *under != u"."_s && *under != u"/"_s) {
        const auto resolved = resolve(*under);
        if (!resolved)
            return std::unexpected(resolved.error());
        // Models may name the root folder itself. With root /w/notes, "notes/" resolves to
        // /w/notes/notes; if that is no folder, the trimmed name still equals the root's, so the
        // base stays the root instead of being refused.
        if (QFileInfo(*resolved).isDir())
            base = *resolved;
        else if (trimmed(*under, u"/ ") != FileSystem::fileName(*root))
            return refuse(u"Folder not found: "_s + *under);
    }
    return WorkspaceListing::list(
        base, depth, [this](const QString& path) { return displayPath(path); });
}

std::expected<AgentDocument, ToolError> WorkspaceAgentEnvironment::read(
    const std::optional<QString>& path) const
{
    const auto target = locate(path);
    if (!target)
        return std::unexpected(target.error());
    // The open tab is preferred over the file so that unsaved edits are what gets read. It is
    // loaded before its text is fetched, and a failure of either step gives the same refusal.
    if (target->tab) {
        const AgentWindow::TabId tab = *target->tab;
        if (!m_window || !m_window->load(tab))
            return refuse(kCouldNotLoad);
        const auto text = tabText(tab);
        if (!text)
            return refuse(kCouldNotLoad);
        return AgentDocument { name(tab), *text, true, m_window->isDirty(tab) };
    }
    const QString raw = path.value_or(QString());
    // The path is also empty when no document was named and no tab is open.
    if (!target->path || !QFileInfo::exists(*target->path))
        return std::unexpected(ToolFailure::notFound(u"File not found: "_s + raw));
    const QString file = *target->path;
    if (auto document
        = WorkspacePaths::requireDocument(file, path ? *path : FileSystem::fileName(file));
        !document)
        return std::unexpected(document.error());
    // The size is checked before reading. Exactly 5,000,000 bytes still passes; 5,000,001 is
    // refused and reported as 5000 KB, since the division drops the remainder.
    if (const QFileInfo info(file); info.size() > kMaxReadBytes) {
        return refuse(u"The file is too large to read ("_s + QString::number(info.size() / 1000)
            + u" KB)."_s);
    }
    const auto read = MarkdownFile::read(file);
    if (!read)
        return std::unexpected(SystemFailure { read.error().localizedDescription() });
    // A file without decoded text comes back as an empty document, not as an error.
    const auto version = (*read)->version();
    const QString text = version && version->decoded ? version->decoded->text : QString();
    return AgentDocument { displayPath(file), text, false, false };
}

QPointer<QObject> WorkspaceAgentEnvironment::focusOwner() const
{
    return m_window ? m_window->focusOwner() : nullptr;
}

void WorkspaceAgentEnvironment::restoreFocus(const QPointer<QObject>& owner) const
{
    // Nothing is done if the former owner was destroyed or still has the focus.
    if (!owner || !m_panel || !m_window || m_window->focusOwner() == owner)
        return;
    // Climbs from the former owner through its parents, so focus returns only if the owner is the
    // panel or lies inside it. Focus that was elsewhere is left where the operation put it.
    for (const QObject* object = owner; object; object = object->parent()) {
        if (object == m_panel) {
            m_window->giveFocus(owner);
            return;
        }
    }
}

void WorkspaceAgentEnvironment::beginTurn()
{
    // Cleared before any early return, so a turn without a window or editor still starts with an
    // empty journal and no selection.
    m_turn = TurnJournal();
    if (!m_window)
        return;
    const auto current = m_window->currentTab();
    AgentTabEditor* editor = current ? m_window->editor(*current) : nullptr;
    if (!editor)
        return;
    // The revision and mode are stored with the range because its offsets only fit the text they
    // were taken from.
    m_turn = TurnJournal(SelectionSnapshot {
        *current, editor->selectedRange(), editor->revision(), editor->isSourceMode(), editor });
}

QStringList WorkspaceAgentEnvironment::endTurn()
{
    QStringList names;
    // Only reads the journal; the steps stay so that the turn can still be reverted.
    for (const JournalStep& step : m_turn.steps()) {
        const QString name = std::visit(
            [this](const auto& s) -> QString {
                using Step = std::decay_t<decltype(s)>;
                // An edit keeps the name recorded with it, a move shows its destination and a
                // trashed file its original path. A document edited as a.md and then moved to b.md
                // is thus listed under both names.
                if constexpr (std::is_same_v<Step, EditStep>)
                    return s.name;
                else if constexpr (std::is_same_v<Step, CreateStep>)
                    return displayPath(s.path);
                else if constexpr (std::is_same_v<Step, MoveStep>)
                    return displayPath(s.to);
                else
                    return displayPath(s.original);
            },
            step);
        appendOnce(names, name);
    }
    return names;
}

// The parameters come by value so that the coroutine's frame owns them while the question is
// pending. A cancelled token or a closed window counts as a no.
QCoro::Task<bool> WorkspaceAgentEnvironment::confirm(
    ApprovalRequest request, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    const QPointer<AgentWindow> window = m_window;
    if (!window)
        co_return false;
    co_return co_await window->ask(std::move(request), cancel);
}

} // namespace wendroft
