/*
 * Answers a view's questions by turning a QModelIndex into a FileNode pointer and back. The root
 * has no index of its own: an invalid index stands for it, so index() and rowCount() go through
 * nodeOrRoot() and then loadedChildren(), which may read a folder in the middle of a const call.
 * Indexes carry raw pointers while m_root holds the tree, so replaced nodes must be followed by a
 * reset that makes views drop their indexes.
 */
#include "Navigation/FileTreeModel.h"

#include "Support/NativePath.h"
#include "Support/SymbolCache.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>

namespace wendroft {

namespace {

QIcon symbolIcon(const QString& name, const QColor& colour)
{
    const auto image = symbol(name, 16, QFont::Normal, colour);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

} // namespace

FileTreeModel::FileTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{ }

void FileTreeModel::setRoot(std::shared_ptr<FileNode> root)
{
    // The old tree may be freed by the assignment, so it happens inside the reset: endResetModel()
    // invalidates the persistent indexes that still point into it.
    beginResetModel();
    m_root = std::move(root);
    endResetModel();
}

void FileTreeModel::reset()
{
    beginResetModel();
    endResetModel();
}

FileNode* FileTreeModel::node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<FileNode*>(index.internalPointer()) : nullptr;
}

FileNode* FileTreeModel::nodeOrRoot(const QModelIndex& index) const
{
    return index.isValid() ? node(index) : m_root.get();
}

QModelIndex FileTreeModel::indexFor(const FileNode* node) const
{
    // The root, and a node cut off from its parent, map to the invalid index.
    if (node == nullptr || node == m_root.get() || !node->parent())
        return {};
    return createIndex(node->row(), 0, const_cast<FileNode*>(node));
}

// Loads a folder's children on first use, as a view asks for them.
const FileNode::Children* FileTreeModel::loadedChildren(FileNode* node) const
{
    if (node == nullptr || !node->isDirectory())
        return nullptr;
    // A missing list means the folder was not read yet; an empty list counts as loaded, so an
    // empty folder is not read again on each call.
    if (!node->children())
        node->reload();
    return &*node->children();
}

QModelIndex FileTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    const auto* children = loadedChildren(nodeOrRoot(parent));
    // With three children, rows 0 to 2 get an index and row 3 an invalid one.
    if (children == nullptr || column != 0 || row < 0 || row >= static_cast<int>(children->size()))
        return {};
    return createIndex(row, 0, (*children)[row].get());
}

QModelIndex FileTreeModel::parent(const QModelIndex& child) const
{
    const FileNode* node = this->node(child);
    if (node == nullptr)
        return {};
    const auto parent = node->parent();
    // For a top-level node the parent is the root, which indexFor() turns into the invalid index
    // Qt expects there.
    return parent ? indexFor(parent.get()) : QModelIndex();
}

int FileTreeModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention children hang under column 0.
    if (parent.column() > 0)
        return 0;
    const auto* children = loadedChildren(nodeOrRoot(parent));
    return children == nullptr ? 0 : static_cast<int>(children->size());
}

int FileTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool FileTreeModel::hasChildren(const QModelIndex& parent) const
{
    const FileNode* node = nodeOrRoot(parent);
    // Answered without loading, so drawing an expand arrow does not read the folder; an empty
    // folder therefore looks expandable too.
    return node != nullptr && node->isDirectory();
}

QVariant FileTreeModel::data(const QModelIndex& index, int role) const
{
    const FileNode* node = this->node(index);
    if (node == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return NativePath::shown(node->name());
    case Qt::EditRole:
        // An editor starts from the name as the node holds it, not from the form made for display.
        return node->name();
    case Qt::ToolTipRole:
        return NativePath::shown(node->path());
    case Qt::DecorationRole:
        // The stored colour starts out invalid, so the first request makes both icons; later ones
        // reuse them until the palette's colour differs.
        if (const QColor colour = QGuiApplication::palette().color(QPalette::PlaceholderText);
            colour != m_iconColour) {
            m_iconColour = colour;
            m_folderIcon = symbolIcon(QStringLiteral("folder"), colour);
            m_documentIcon = symbolIcon(QStringLiteral("doc.text"), colour);
        }
        return node->isDirectory() ? m_folderIcon : m_documentIcon;
    default:
        return {};
    }
}

Qt::ItemFlags FileTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace wendroft
