#pragma once

#include "AI/Core/CancellationToken.h"
#include "AI/Core/LineRange.h"
#include "AI/Core/ToolError.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

namespace wendroft {

// Paths below are in the model's vocabulary: relative to the workspace folder, absolute for a
// file outside it, or the tab title of an untitled document. Lines count from 1; texts are whole
// Markdown documents with LF line ends.

// The selection in Markdown terms.
struct AgentSelectionState
{
    QString text; // the selected content as Markdown
    int startLine = 1;
    int endLine = 1; // inclusive

    friend bool operator==(const AgentSelectionState&, const AgentSelectionState&) = default;
};

// The window and its current document, as the editor context describes them.
struct AgentEditorState
{
    std::optional<QString> workspaceName; // the workspace folder's name, if any
    std::optional<QString> activePath; // absent only when the window is gone
    bool isUntitled = false;
    bool isDirty = false;
    bool isSourceMode = false;
    int lineCount = 0;
    std::optional<int> caretLine;
    std::optional<AgentSelectionState> selection;
    QStringList openPaths; // every open tab in tab order, the current one included

    friend bool operator==(const AgentEditorState&, const AgentEditorState&) = default;
};

struct AgentFileEntry
{
    QString path;
    bool isDirectory = false;

    friend bool operator==(const AgentFileEntry&, const AgentFileEntry&) = default;
};

// A request to replace or create a whole document.
struct AgentWrite
{
    std::optional<QString> path; // absent: the current document
    QString text;
    std::optional<LineRange> focus; // the lines the caller reports on; for the caller's own use
    bool create = false; // the document may be created when no file exists at the path

    friend bool operator==(const AgentWrite&, const AgentWrite&) = default;
};

struct AgentDocument
{
    QString path;
    QString text; // an open document's live text, unsaved changes included
    bool isOpen = false;
    bool isDirty = false;

    friend bool operator==(const AgentDocument&, const AgentDocument&) = default;
};

struct AgentWriteReceipt
{
    QString path;
    bool created = false;
    QString text; // the whole document after the write, read back from its editor

    friend bool operator==(const AgentWriteReceipt&, const AgentWriteReceipt&) = default;
};

// A move checked but not made: both places as the user is shown them before agreeing.
struct AgentMovePlan
{
    QString from;
    QString to;

    friend bool operator==(const AgentMovePlan&, const AgentMovePlan&) = default;
};

// A question put to the user before an action.
struct ApprovalRequest
{
    enum class Kind { Delete, Move, Fetch, Revert };

    Kind kind = Kind::Delete;
    QString title; // already localized
    QString message;

    friend bool operator==(const ApprovalRequest&, const ApprovalRequest&) = default;
};

// How the assistant's session, prompts and tools reach a window's documents, files, confirmations
// and per-turn change journal. Main thread only; the asynchronous members suspend there while the
// user answers. Failures are ToolFailures for the model or system failures passed on unchanged; a
// read of a path where no document exists fails with a ToolFailure of kind NotFound.
class AgentEnvironment
{
public:
    // Whether a listing goes into sub-folders.
    enum class Depth { TopLevel, Recursive };

    AgentEnvironment() = default;
    AgentEnvironment(const AgentEnvironment&) = delete;
    AgentEnvironment& operator=(const AgentEnvironment&) = delete;
    virtual ~AgentEnvironment() = default;

    virtual AgentEditorState editorState() const = 0;
    // Absent folder: the workspace folder itself.
    [[nodiscard]] virtual std::expected<QList<AgentFileEntry>, ToolError> listFiles(
        const std::optional<QString>& under, Depth depth) const = 0;
    // Absent path: the current document.
    [[nodiscard]] virtual std::expected<AgentDocument, ToolError> read(
        const std::optional<QString>& path) const = 0;
    [[nodiscard]] virtual std::expected<AgentWriteReceipt, ToolError> write(const AgentWrite& write)
        = 0;
    // Replaces the selection the user had when the message was sent.
    [[nodiscard]] virtual std::expected<AgentWriteReceipt, ToolError> replaceSelection(
        const QString& markdown)
        = 0;
    [[nodiscard]] virtual std::expected<void, ToolError> open(
        const QString& path, std::optional<int> line)
        = 0;
    // The checks of move() and trash() without the change, so that the user is asked about the
    // places the paths really name; the change checks again.
    [[nodiscard]] virtual std::expected<AgentMovePlan, ToolError> checkMove(
        const QString& from, const QString& to) const = 0;
    [[nodiscard]] virtual std::expected<void, ToolError> move(
        const QString& from, const QString& to)
        = 0;
    [[nodiscard]] virtual std::expected<QString, ToolError> checkTrash(
        const QString& path) const = 0;
    [[nodiscard]] virtual std::expected<void, ToolError> trash(const QString& path) = 0;
    // False also when the question could not be asked, and when `cancel` fires while it is up.
    virtual QCoro::Task<bool> confirm(ApprovalRequest request, CancellationToken cancel) = 0;
    virtual void beginTurn() = 0;
    // The names of what the turn changed, each once, in the order changed.
    virtual QStringList endTurn() = 0;
    virtual QCoro::Task<std::expected<QStringList, ToolError>> revertTurn() = 0;
};

} // namespace wendroft
