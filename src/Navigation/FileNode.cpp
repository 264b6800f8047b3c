/*
 * Keeps an in-memory tree of folder entries in step with the disk, one folder level at a time.
 * reload merges a fresh FileTree listing with the nodes already held and renumbers them; find
 * walks down and calls reload for a folder not loaded yet. Children refer to their parent weakly,
 * so ownership runs downwards only.
 */
#include "Navigation/FileNode.h"

#include "Navigation/FileTree.h"

#include <QHash>

#include <algorithm>

namespace wendroft {

std::shared_ptr<FileNode> FileNode::makeRoot(const QString& path)
{
    return std::make_shared<FileNode>(path, Kind::Folder, std::weak_ptr<FileNode>());
}

FileNode::FileNode(QString path, Kind kind, std::weak_ptr<FileNode> parent)
    : m_path(std::move(path))
    , m_name(m_path.mid(m_path.lastIndexOf(u'/') + 1))
    , m_kind(kind)
    , m_parent(std::move(parent))
{ }

bool FileNode::reload()
{
    if (!isDirectory())
        return false;
    auto entries = FileTree::entries(m_path);
    const Children old = m_children.value_or(Children());
    QHash<QString, std::shared_ptr<FileNode>> byName;
    for (const auto& child : old)
        byName.insert(child->name(), child);

    const auto sameKind = [&](const FileTree::Entry& entry) {
        const auto child = byName.value(entry.name);
        return child && child->isDirectory() == entry.isDirectory;
    };
    // A folder not loaded yet goes on even when it lists nothing, so m_children becomes an empty
    // list instead of nullopt; find dereferences it right after.
    if (m_children && entries.size() == static_cast<qsizetype>(old.size())
        && std::ranges::all_of(entries, sameKind))
        return false;

    std::ranges::stable_sort(entries, FileTree::displaysBefore);
    Children fresh;
    fresh.reserve(entries.size());
    for (const auto& entry : entries) {
        auto node = sameKind(entry)
            ? byName.value(entry.name)
            : std::make_shared<FileNode>(m_path + u'/' + entry.name,
                entry.isDirectory ? Kind::Folder : Kind::File, weak_from_this());
        // Kept nodes are renumbered too, since a new name may sort ahead of them.
        node->m_row = static_cast<int>(fresh.size());
        fresh.push_back(std::move(node));
    }
    const bool changed = fresh != old;
    m_children = std::move(fresh);
    return changed;
}

std::shared_ptr<FileNode> FileNode::find(const QString& path)
{
    if (m_path == path)
        return shared_from_this();
    // The added slash keeps /w/ab out of folder /w/a; siblings off the path return here without
    // being loaded.
    if (!isDirectory() || !path.startsWith(m_path + u'/'))
        return nullptr;
    if (!m_children)
        reload();
    for (const auto& child : *m_children) {
        if (auto hit = child->find(path))
            return hit;
    }
    return nullptr;
}

} // namespace wendroft
