#pragma once

#include "Navigation/FileNode.h"
#include "Navigation/FileTree.h"

#include <QSet>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace wendroft {

class FileTreeModel;
class FileWatcher;
class SidebarViewController;

// The sidebar's tree: Return renames the selected item, Ctrl+Delete (or Ctrl+Backspace) moves it
// to the Trash; every other key is the tree's own.
class SidebarOutlineView : public QTreeView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarOutlineView)

public:
    explicit SidebarOutlineView(SidebarViewController& owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SidebarViewController& m_owner;
};

// The left pane of a document window: the workspace folder's documents and subfolders as a tree
// that follows changes on disk, keeps expanded folders and the open document selected, opens a
// document when its row is selected, and creates, renames, trashes, reveals and copies the path
// of items. Without a workspace folder it offers to choose one. The window sets the callbacks;
// paths are absolute. Main thread only.
class SidebarViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarViewController)

public:
    explicit SidebarViewController(QWidget* parent = nullptr);
    ~SidebarViewController() override;

    std::function<void(const QString& path)> onOpenFile;
    std::function<void(const QString& from, const QString& to)> onRenamed;
    std::function<void(const QString& path)> onTrashed;
    std::function<void()> onFilesChanged;
    std::function<void()> onChooseFolder;

    // Shows the folder as the workspace, or the empty state for an empty path. The same folder
    // again changes nothing.
    void setRoot(const QString& folder);
    // Records the document the window shows (empty: none) and selects its row.
    void reveal(const QString& path);
    void renameSelected();
    void trashSelected();

    const std::shared_ptr<FileNode>& root() const { return m_root; }
    SidebarOutlineView* outline() const { return m_outline; }
    QToolButton* addButton() const { return m_addButton; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QWidget* emptyView() const { return m_emptyView; }
    // The name field of the rename in progress; none when no rename runs.
    QLineEdit* renameField() const;
    // The menus the sidebar would show; the "+" menu and the context menu of a row (an invalid
    // index: below the rows).
    std::unique_ptr<QMenu> newMenu();
    std::unique_ptr<QMenu> contextMenu(const QModelIndex& index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void build();
    void tintIcons();
    void updateVisibility();
    void reloadTree(const std::optional<QSet<QString>>& only);
    void expandPath(const QString& path);
    void selectionChanged();
    void rowClicked(const QModelIndex& index);
    QString targetFolder(const FileNode* node) const;
    void create(FileTree::ItemKind kind, const QString& folder);
    void beginRename(const std::shared_ptr<FileNode>& node);
    // A rename ends with the name typed or, after Escape, the name the item had.
    enum class RenameEnd { Commit, Cancel };
    void endRename(const QString& text, RenameEnd end);
    std::optional<QString> commitRename(const FileNode& node, const QString& text);
    void trash(const std::shared_ptr<FileNode>& node);
    void showError(const QString& message);
    std::shared_ptr<FileNode> selectedNode() const;
    std::shared_ptr<FileNode> sharedNode(const FileNode* node) const;

    SidebarOutlineView* m_outline;
    FileTreeModel* m_model;
    QWidget* m_header;
    QLabel* m_folderIcon;
    QLabel* m_titleLabel;
    QToolButton* m_addButton;
    QWidget* m_emptyView;
    std::shared_ptr<FileNode> m_root;
    std::unique_ptr<FileWatcher> m_watcher;
    QString m_openedFile;
    bool m_programmatic = false;
    QString m_pendingNew;
    std::shared_ptr<FileNode> m_renamingNode;
};

} // namespace wendroft
