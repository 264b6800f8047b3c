#pragma once

#include "AI/Core/AgentEnvironment.h"

#include <QMap>
#include <QTimer>

namespace wendroft {

// An agent environment over documents held in memory, for tests: no window, no files. Documents
// are keyed by path; the journal of a turn records each changed path and the texts before it.
class InMemoryAgentEnvironment final : public AgentEnvironment
{
public:
    struct Document
    {
        QString text;
        bool isOpen = true;
        bool isDirty = false;
        bool isUntitled = false;
    };

    // ---- Setting up
    void setWorkspaceName(std::optional<QString> name) { m_workspaceName = std::move(name); }
    // Adds or replaces a document; open documents join the tab order at its end.
    void setDocument(const QString& path, Document document);
    // The current document; absent means the window is gone.
    void setActivePath(std::optional<QString> path) { m_activePath = std::move(path); }
    void setSourceMode(bool on) { m_isSourceMode = on; }
    void setCaretLine(std::optional<int> line) { m_caretLine = line; }
    void setSelection(std::optional<AgentSelectionState> selection)
    {
        m_selection = std::move(selection);
    }
    // Makes every read of the current document fail with this error.
    void setActiveReadFailure(std::optional<ToolError> error)
    {
        m_activeReadFailure = std::move(error);
    }
    // The user's answers to the next confirmations, in order; when none are left the answer is yes.
    void setAnswers(QList<bool> answers) { m_answers = std::move(answers); }
    // Leaves later confirmations open until answerPending() or the turn's cancellation.
    void holdConfirmations(bool hold) { m_holdsConfirmations = hold; }
    bool hasPendingConfirmation() const { return m_pending.has_value(); }
    void answerPending(bool yes);

    // ---- Looking at what happened
    std::optional<Document> document(const QString& path) const;
    const QList<ApprovalRequest>& questions() const { return m_questions; }
    const QList<std::pair<QString, std::optional<int>>>& opened() const { return m_opened; }

    // ---- AgentEnvironment
    AgentEditorState editorState() const override;
    std::expected<QList<AgentFileEntry>, ToolError> listFiles(
        const std::optional<QString>& under, Depth depth) const override;
    std::expected<AgentDocument, ToolError> read(const std::optional<QString>& path) const override;
    std::expected<AgentWriteReceipt, ToolError> write(const AgentWrite& write) override;
    std::expected<AgentWriteReceipt, ToolError> replaceSelection(const QString& markdown) override;
    std::expected<void, ToolError> open(const QString& path, std::optional<int> line) override;
    std::expected<AgentMovePlan, ToolError> checkMove(
        const QString& from, const QString& to) const override;
    std::expected<void, ToolError> move(const QString& from, const QString& to) override;
    std::expected<QString, ToolError> checkTrash(const QString& path) const override;
    std::expected<void, ToolError> trash(const QString& path) override;
    QCoro::Task<bool> confirm(ApprovalRequest request, CancellationToken cancel) override;
    void beginTurn() override;
    QStringList endTurn() override;
    QCoro::Task<std::expected<QStringList, ToolError>> revertTurn() override;

private:
    struct Pending
    {
        QTimer* ended;
        bool* answer;
    };

    std::expected<QString, ToolError> resolve(const std::optional<QString>& path) const;
    // Remembers a document's state before the turn's first change to it.
    void journal(const QString& path);

    std::optional<QString> m_workspaceName;
    QMap<QString, Document> m_documents;
    QStringList m_tabOrder;
    std::optional<QString> m_activePath;
    bool m_isSourceMode = false;
    std::optional<int> m_caretLine;
    std::optional<AgentSelectionState> m_selection;
    std::optional<ToolError> m_activeReadFailure;
    QList<bool> m_answers;
    bool m_holdsConfirmations = false;
    std::optional<Pending> m_pending;
    QList<ApprovalRequest> m_questions;
    QList<std::pair<QString, std::optional<int>>> m_opened;
    QStringList m_changed; // this turn, in order of first change
    QMap<QString, std::optional<Document>> m_before; // absent: the document did not exist
};

} // namespace wendroft
