/*
 * A workspace is kept in memory as a map from paths to documents, with a tab order, an active path
 * and a selection beside it. Edits, moves and removals first save the old state in a journal, so
 * that revertTurn() can put back what was there when the turn began. The calls are meant to run as
 * beginTurn(), the changes, endTurn(), and then perhaps revertTurn(). confirm() answers from a
 * prepared list, or suspends until answerPending() or a cancellation wakes it.
 */
#include "AI/Core/InMemoryAgentEnvironment.h"

#include "AI/Core/MarkdownText.h"

#include <QTimer>

#include <coroutine>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

std::unexpected<ToolError> failure(const QString& message)
{
    return std::unexpected(ToolError(ToolFailure { message }));
}

std::unexpected<ToolError> notFound(const QString& message)
{
    return std::unexpected(ToolError(ToolFailure::notFound(message)));
}

// The added slash keeps names with a common start apart: "notes" holds "notes/a.md" but not
// "notes2/a.md". An empty folder name is the root and holds everything.
bool isUnder(const QString& path, const QString& folder)
{
    return folder.isEmpty() || path.startsWith(folder + u'/');
}

// `co_await TimedOut { timer }` goes on when the timer fires. (Awaiting its signal through QCoro
// binds the signal's private tag, a null reference.)
struct TimedOut
{
    // Only a reference: the timer has to live until the wait is over.
    QTimer& timer;
    // Does not look at the timer, so one that fired before the wait began would never wake the
    // coroutine.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The connection works once, since resuming a coroutine that has moved on is undefined.
        // With the timer as context, destroying it also drops the connection.
        QObject::connect(
            &timer, &QTimer::timeout, &timer, [awaiting] { awaiting.resume(); },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

// Keeps the tabs in step with the document: a newly opened path goes to the end, one already open
// keeps its place, and a closed one leaves. The document is moved into the map last because its
// open flag is read before.
void InMemoryAgentEnvironment::setDocument(const QString& path, Document document)
{
    if (document.isOpen && !m_tabOrder.contains(path))
        m_tabOrder.append(path);
    if (!document.isOpen)
        m_tabOrder.removeAll(path);
    m_documents.insert(path, std::move(document));
}

// Returns a copy, so changing it leaves the stored document alone; the journal relies on this for
// its snapshots.
std::optional<InMemoryAgentEnvironment::Document> InMemoryAgentEnvironment::document(
    const QString& path) const
{
    const auto found = m_documents.constFind(path);
    return found == m_documents.cend() ? std::nullopt : std::optional(*found);
}

AgentEditorState InMemoryAgentEnvironment::editorState() const
{
    AgentEditorState state;
    state.workspaceName = m_workspaceName;
    state.activePath = m_activePath;
    state.isSourceMode = m_isSourceMode;
    state.caretLine = m_caretLine;
    state.selection = m_selection;
    state.openPaths = m_tabOrder;
    // Without an active document, or when the active path has no entry, these three fields keep
    // their defaults.
    if (const std::optional<Document> active
        = m_activePath ? document(*m_activePath) : std::nullopt) {
        state.isUntitled = active->isUntitled;
        state.isDirty = active->isDirty;
        state.lineCount = MarkdownText::Lines(active->text).count();
    }
    return state;
}

// Folders are not stored but derived from document paths, so a folder exists only while it holds a
// titled document. An empty workspace gives an empty list at the root, but a failure for any named
// folder.
std::expected<QList<AgentFileEntry>, ToolError> InMemoryAgentEnvironment::listFiles(
    const std::optional<QString>& under, Depth depth) const
{
    if (!m_workspaceName)
        return failure(u"No folder is open."_s);
    const QString folder
        = under.value_or(QString()) == u"." ? QString() : under.value_or(QString());
    // Several documents in one folder produce the same key and so one entry; the map also puts the
    // result in path order.
    QMap<QString, bool> entries; // path -> is a folder
    for (auto it = m_documents.cbegin(); it != m_documents.cend(); ++it) {
        if (it->isUntitled || !isUnder(it.key(), folder))
            continue;
        const QStringList parts = it.key().split(u'/');
        // For "a/b/c.md" under "a" the level is 1. A listing that is not recursive stops at two
        // parts and gives the folder "a/b"; a recursive one goes on to three and adds the file
        // "a/b/c.md".
        const qsizetype level = folder.isEmpty() ? 0 : folder.count(u'/') + 1;
        const qsizetype last
            = depth == Depth::Recursive ? parts.size() : std::min(parts.size(), level + 1);
        for (qsizetype part = level + 1; part <= last; ++part)
            entries.insert(parts.first(part).join(u'/'), part < parts.size());
    }
    if (entries.isEmpty() && !folder.isEmpty())
        return failure(u"Folder not found: "_s + folder);
    QList<AgentFileEntry> listed;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        listed.append({ it.key(), it.value() });
    return listed;
}

// No path means the active document; a given path must have a document.
std::expected<QString, ToolError> InMemoryAgentEnvironment::resolve(
    const std::optional<QString>& path) const
{
    if (!path) {
        if (!m_activePath)
            return notFound(u"No document is open."_s);
        return *m_activePath;
    }
    if (!m_documents.contains(*path))
        return notFound(u"File not found: "_s + *path);
    return *path;
}

std::expected<AgentDocument, ToolError> InMemoryAgentEnvironment::read(
    const std::optional<QString>& path) const
{
    const auto resolved = resolve(path);
    if (!resolved)
        return std::unexpected(resolved.error());
    // Lets a test make reading the active document fail, whether it is asked for by its path or by
    // default. Other documents stay readable.
    if (m_activeReadFailure && *resolved == m_activePath)
        return std::unexpected(*m_activeReadFailure);
    const Document& found = m_documents[*resolved];
    // A closed document is always reported as having no unsaved changes, whatever its flag says.
    return AgentDocument { *resolved, found.text, found.isOpen, found.isOpen && found.isDirty };
}

// Must run before the change it covers. Only the first snapshot of a path counts: if a text goes
// from "1" to "2" to "3" in one turn, reverting gives "1". A path without a document is saved as
// empty, which tells revertTurn() to remove it.
void InMemoryAgentEnvironment::journal(const QString& path)
{
    if (!m_changed.contains(path))
        m_changed.append(path);
    if (!m_before.contains(path))
        m_before.insert(path, document(path));
}

std::expected<AgentWriteReceipt, ToolError> InMemoryAgentEnvironment::write(const AgentWrite& write)
{
    const bool exists = write.path ? m_documents.contains(*write.path) : m_activePath.has_value();
    // A missing document is made only when a path is named and creation is allowed. In the refused
    // cases resolve() is bound to fail too, so it is called just for its message.
    if (!exists && !(write.path && write.create))
        return std::unexpected(resolve(write.path).error());
    const QString path = write.path.value_or(m_activePath.value_or(QString()));
    // Comes before the access below, which creates an empty document for an unknown path; the
    // journal would then take the new file for an old one.
    journal(path);
    Document& target = m_documents[path];
    // Line ends are stored as a plain newline, so the receipt may differ from the text that was
    // passed in.
    target.text = QString(write.text).replace(u"\r\n"_s, u"\n"_s);
    target.isOpen = true;
    // The new text counts as an unsaved edit in an open tab. The active document does not change.
    target.isDirty = true;
    if (!m_tabOrder.contains(path))
        m_tabOrder.append(path);
    return AgentWriteReceipt { path, !exists, target.text };
}

std::expected<AgentWriteReceipt, ToolError> InMemoryAgentEnvironment::replaceSelection(
    const QString& markdown)
{
    if (!m_selection || !m_activePath)
        return failure(u"No text is selected."_s);
    Document& active = m_documents[*m_activePath];
    // The selection is found by its text. With "old" selected in "the old cat", the position is 4
    // and three characters are replaced.
    const qsizetype at = active.text.indexOf(m_selection->text);
    if (at < 0)
        return failure(u"The document changed since the message was sent."_s);
    // Journaled only after the checks, so a refused call does not list the document as changed.
    journal(*m_activePath);
    active.text.replace(at, m_selection->text.size(), markdown);
    active.isDirty = true;
    // The selection is used up; a second call fails until a new one is set.
    m_selection.reset();
    return AgentWriteReceipt { *m_activePath, false, active.text };
}

// Opening is not an edit, so it is not journaled. The line is only recorded for the test to look
// at.
std::expected<void, ToolError> InMemoryAgentEnvironment::open(
    const QString& path, std::optional<int> line)
{
    if (!m_documents.contains(path))
        return failure(u"File not found: "_s + path);
    m_documents[path].isOpen = true;
    if (!m_tabOrder.contains(path))
        m_tabOrder.append(path);
    m_activePath = path;
    m_opened.append({ path, line });
    return {};
}

// Moving a file onto itself is refused as well, because its own path is already taken.
std::expected<AgentMovePlan, ToolError> InMemoryAgentEnvironment::checkMove(
    const QString& from, const QString& to) const
{
    if (!m_documents.contains(from))
        return failure(u"File not found: "_s + from);
    if (m_documents.contains(to))
        return failure(u"A file already exists at "_s + to);
    return AgentMovePlan { from, to };
}

std::expected<void, ToolError> InMemoryAgentEnvironment::move(
    const QString& from, const QString& to)
{
    if (auto checked = checkMove(from, to); !checked)
        return std::unexpected(checked.error());
    // Both paths are journaled, so a revert brings the old one back and removes the new one, and
    // both are reported as changed.
    journal(from);
    journal(to);
    m_documents.insert(to, m_documents.take(from));
    m_tabOrder.replaceInStrings(from, to);
    if (m_activePath == from)
        m_activePath = to;
    return {};
}

std::expected<QString, ToolError> InMemoryAgentEnvironment::checkTrash(const QString& path) const
{
    if (!m_documents.contains(path))
        return failure(u"File not found: "_s + path);
    return path;
}

std::expected<void, ToolError> InMemoryAgentEnvironment::trash(const QString& path)
{
    if (auto checked = checkTrash(path); !checked)
        return std::unexpected(checked.error());
    journal(path);
    m_documents.remove(path);
    m_tabOrder.removeAll(path);
    // No other tab takes over; afterwards there is no active document.
    if (m_activePath == path)
        m_activePath.reset();
    return {};
}

QCoro::Task<bool> InMemoryAgentEnvironment::confirm(
    ApprovalRequest request, CancellationToken cancel)
{
    // A request cancelled beforehand is neither recorded as a question nor uses up a prepared
    // answer.
    if (cancel.isCancelled())
        co_return false;
    m_questions.append(std::move(request));
    // Prepared answers are used in order; when none is left the answer is yes.
    if (!m_holdsConfirmations)
        co_return m_answers.isEmpty() ? true : m_answers.takeFirst();
    QTimer ended;
    ended.setSingleShot(true);
    bool answer = false;
    // These pointers lead to locals of the suspended coroutine, so they are valid only until the
    // reset after the wait.
    m_pending = Pending { &ended, &answer };
    // A cancellation wakes the wait without touching the answer, which stays no unless it was
    // given before. The timer fires from the event loop, so a start before the wait below is not
    // missed.
    cancel.onCancel(&ended, [&ended] { ended.start(0); });
    co_await TimedOut { ended };
    m_pending.reset();
    co_return answer;
}

// Does nothing when no question is held. The coroutine goes on later from the event loop, not
// inside this call.
void InMemoryAgentEnvironment::answerPending(bool yes)
{
    if (!m_pending)
        return;
    *m_pending->answer = yes;
    m_pending->ended->start(0);
}

void InMemoryAgentEnvironment::beginTurn()
{
    m_changed.clear();
    m_before.clear();
}

// Leaves the journal in place, so the turn can still be reverted until the next one begins.
QStringList InMemoryAgentEnvironment::endTurn()
{
    return m_changed;
}

QCoro::Task<std::expected<QStringList, ToolError>> InMemoryAgentEnvironment::revertTurn()
{
    for (auto it = m_before.cbegin(); it != m_before.cend(); ++it) {
        // A snapshot is put back through setDocument(), which also mends the tabs; a tab that was
        // removed returns at the end of the order.
        if (it.value())
            setDocument(it.key(), *it.value());
        else
            m_documents.remove(it.key());
        if (!it.value() || !it.value()->isOpen)
            m_tabOrder.removeAll(it.key());
    }
    // Copied before beginTurn() clears the list. A second revert finds an empty journal and
    // returns no paths.
    const QStringList reverted = m_changed;
    beginTurn();
    co_return reverted;
}

} // namespace wendroft
