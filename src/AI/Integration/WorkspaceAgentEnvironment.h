#pragma once

#include "AI/Core/AgentEnvironment.h"
#include "AI/Integration/AgentWindow.h"
#include "AI/Integration/TurnJournal.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace wendroft {

// The assistant's environment in one document window: paths the model writes are resolved to open
// tabs or to files inside the workspace folder (by real paths), documents are read from their
// editors or from disk, changes go through the editors as undoable edits (only creating, moving
// and trashing touch the disk), and every change is journaled so that the turn can be reverted.
// Holds the window weakly; main thread only.
class WorkspaceAgentEnvironment final : public AgentEnvironment
{
public:
    // What a model path names: the open tab showing it, the file's place, or both.
    struct Target
    {
        std::optional<AgentWindow::TabId> tab;
        std::optional<QString> path;
    };

    explicit WorkspaceAgentEnvironment(AgentWindow* window);

    // The assistant panel: focus that was inside it comes back after a tool changed a document.
    void setPanel(QObject* panel) { m_panel = panel; }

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

    const TurnJournal& journal() const { return m_turn; }

    // The message for paths that need a folder while none is open.
    static QString noFolderMessage();

private:
    struct TrashPlan
    {
        QString path;
        MarkdownFile::Identity identity;
    };

    // Paths and names.
    std::expected<AgentWindow*, ToolError> window() const;
    QString name(AgentWindow::TabId tab) const;
    QString displayPath(const QString& path) const;
    std::expected<QString, ToolError> resolve(const QString& path) const;
    std::expected<Target, ToolError> locate(const std::optional<QString>& path) const;
    std::optional<AgentWindow::TabId> tabReferringTo(const QString& path) const;
    bool isOpen(AgentWindow::TabId tab) const;
    std::optional<QString> tabText(AgentWindow::TabId tab) const;
    QPointer<QObject> focusOwner() const;
    void restoreFocus(const QPointer<QObject>& owner) const;

    // Puts keyboard focus back into the assistant panel when it leaves scope, if it was there
    // when it was made and an operation moved it.
    class FocusKeeper
    {
    public:
        explicit FocusKeeper(const WorkspaceAgentEnvironment& env)
            : m_env(env)
            , m_owner(env.focusOwner())
        { }
        FocusKeeper(const FocusKeeper&) = delete;
        FocusKeeper& operator=(const FocusKeeper&) = delete;
        ~FocusKeeper() { m_env.restoreFocus(m_owner); }

    private:
        const WorkspaceAgentEnvironment& m_env;
        QPointer<QObject> m_owner;
    };
    std::expected<void, ToolError> insideAfterMakingFolders(
        const QString& path, const QString& rawPath) const;

    // Changing documents.
    std::expected<AgentWindow::TabId, ToolError> show(const Target& target);
    std::expected<AgentWindow::TabId, ToolError> create(
        const Target& target, const QString& rawPath, const QString& text);
    QString putText(AgentWindow::TabId tab, const QString& text);

    // Moving and trashing.
    std::expected<QString, ToolError> existingDocument(
        const QString& path, const QString& folderMessage) const;
    std::expected<AgentMovePlan, ToolError> planMove(const QString& from, const QString& to) const;
    std::expected<TrashPlan, ToolError> planTrash(const QString& path) const;

    // Reverting.
    struct DocumentEdits
    {
        AgentWindow::TabId tab = 0;
        QString name;
        QString before; // of the turn's first edit
        QString after; // of its last
    };
    QList<DocumentEdits> editedDocuments() const;
    QStringList conflicts(const QList<DocumentEdits>& documents) const;
    std::expected<QString, ToolError> undoStep(
        const JournalStep& step, const QList<DocumentEdits>& documents, const QStringList& created);
    std::expected<QString, ToolError> undoEdit(const EditStep& step);
    std::expected<QString, ToolError> undoCreate(
        const CreateStep& step, const QList<DocumentEdits>& documents);
    std::expected<QString, ToolError> undoMove(const MoveStep& step);
    std::expected<QString, ToolError> undoTrash(const TrashStep& step);

    QPointer<AgentWindow> m_window;
    QPointer<QObject> m_panel;
    TurnJournal m_turn;
};

} // namespace wendroft
