#pragma once

#include "AI/Integration/AgentWindow.h"

#include <QPointer>

#include <memory>
#include <vector>

namespace wendroft {

class DocumentTab;
class WorkspaceTabEditor;
class WorkspaceWindowController;

// The assistant's hold on a workspace window: its tabs under ids that are never reused, each tab's
// editor through one WorkspaceTabEditor for as long as the tab lives, and questions asked on the
// window with a confirmation sheet. The window must outlive it.
class WorkspaceAgentWindow final : public AgentWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceAgentWindow)

public:
    explicit WorkspaceAgentWindow(WorkspaceWindowController& window);
    ~WorkspaceAgentWindow() override;

    std::optional<QString> workspaceRoot() const override;
    QList<TabId> tabs() const override;
    std::optional<TabId> currentTab() const override;
    QString title(TabId tab) const override;
    std::optional<QString> fileLocation(TabId tab) const override;
    std::shared_ptr<MarkdownFile> file(TabId tab) const override;
    bool isDirty(TabId tab) const override;
    bool load(TabId tab) override;
    void select(TabId tab) override;
    bool openFile(const QString& path) override;
    AgentTabEditor* editor(TabId tab) override;
    void fileMoved(const QString& from, const QString& to) override;
    void fileTrashed(const QString& path) override;
    QObject* focusOwner() const override;
    void giveFocus(QObject* owner) override;
    QCoro::Task<bool> ask(ApprovalRequest request, CancellationToken cancel) override;

    // The id of one of the window's tabs.
    TabId id(const DocumentTab& tab) const;

private:
    struct Entry
    {
        std::weak_ptr<DocumentTab> tab;
        TabId id = 0;
        std::unique_ptr<WorkspaceTabEditor> editor;
    };
    DocumentTab* find(TabId tab) const;
    // Forgets the tabs the window no longer has.
    void prune() const;

    WorkspaceWindowController& m_window;
    mutable std::vector<Entry> m_entries;
    mutable TabId m_nextId = 1;
};

} // namespace wendroft
