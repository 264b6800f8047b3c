#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

// One entry of the workspace tree, its folder's children loaded lazily. A reload keeps the node
// object of every entry whose name and kind did not change, with its own loaded subtree, so views
// can hold on to nodes. Nodes are owned by their parent's children; the root by its user. Main
// thread only.
class FileNode : public std::enable_shared_from_this<FileNode>
{
public:
    using Children = std::vector<std::shared_ptr<FileNode>>;

    enum class Kind { File, Folder };

    // A folder node without a parent.
    static std::shared_ptr<FileNode> makeRoot(const QString& path);
    FileNode(QString path, Kind kind, std::weak_ptr<FileNode> parent);
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    const QString& path() const { return m_path; }
    const QString& name() const { return m_name; }
    bool isDirectory() const { return m_kind == Kind::Folder; }
    std::shared_ptr<FileNode> parent() const { return m_parent.lock(); }
    // std::nullopt until the folder is first loaded.
    const std::optional<Children>& children() const { return m_children; }
    // The node's index among its parent's children; 0 for the root.
    int row() const { return m_row; }

    // Reads the folder's entries from disk; true when the children changed. Shallow: kept folder
    // nodes keep what they had loaded. A file node is left alone and answers false.
    bool reload();
    // The node with exactly that path in this subtree, loading folders on the way.
    std::shared_ptr<FileNode> find(const QString& path);

private:
    QString m_path;
    QString m_name;
    Kind m_kind;
    std::weak_ptr<FileNode> m_parent;
    std::optional<Children> m_children;
    int m_row = 0;
};

} // namespace wendroft
