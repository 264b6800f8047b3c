#pragma once

#include "Navigation/FileNode.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>

#include <memory>

namespace wendroft {

// The workspace tree as an item model: one column, each index pointing at its FileNode. Folders
// load their children when a view first asks how many there are. The tree changes only through
// reset(), which the sidebar calls after reloading nodes. Main thread only.
class FileTreeModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileTreeModel)

public:
    explicit FileTreeModel(QObject* parent = nullptr);

    const std::shared_ptr<FileNode>& root() const { return m_root; }
    void setRoot(std::shared_ptr<FileNode> root);
    // Tells views that any node below the root may have changed.
    void reset();

    FileNode* node(const QModelIndex& index) const;
    QModelIndex indexFor(const FileNode* node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    FileNode* nodeOrRoot(const QModelIndex& index) const;
    const FileNode::Children* loadedChildren(FileNode* node) const;

    std::shared_ptr<FileNode> m_root;
    mutable QIcon m_folderIcon;
    mutable QIcon m_documentIcon;
    mutable QColor m_iconColour; // the icons' tint: a new appearance makes them again
};

} // namespace wendroft
