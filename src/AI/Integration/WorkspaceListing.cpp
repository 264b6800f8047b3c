/*
 * Walks a folder depth first and collects its entries. `list` sets up one `Walk` that `walkFolder`
 * passes down its recursion, so the output, the entry limit and the set of visited folders are
 * shared by all levels.
 */
#include "AI/Integration/WorkspaceListing.h"

#include "Navigation/FileTree.h"
#include "Support/NativePath.h"

#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace wendroft::WorkspaceListing {

namespace {

struct Walk
{
    // `show` below is held by reference, so a `Walk` must not outlive the call to `list`.
    AgentEnvironment::Depth depth = AgentEnvironment::Depth::TopLevel;
    const std::function<QString(const QString&)>& show;
    QList<AgentFileEntry> entries;
    // Folders by device and inode: a bind mount can bring a folder back inside itself.
    QSet<std::pair<quint64, quint64>> visited;
};

// Marks the folder as visited as a side effect. A folder that `stat` cannot read also gives false,
// so it is listed by its parent but not entered.
bool isFirstVisit(Walk& walk, const QString& folder)
{
    struct stat info
    {
    };
    if (::stat(NativePath::encode(folder).constData(), &info) != 0)
        return false;
    const std::pair<quint64, quint64> identity { quint64(info.st_dev), quint64(info.st_ino) };
    if (walk.visited.contains(identity))
        return false;
    walk.visited.insert(identity);
    return true;
}

QList<FileTree::Entry> sortedEntries(const QString& folder)
{
    QList<FileTree::Entry> entries = FileTree::entries(folder);
    const QCollator collator = FileTree::nameCollator();
    // Names that compare equal keep the order `FileTree::entries` gave them.
    std::ranges::stable_sort(entries,
        [&collator](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    return entries;
}

void walkFolder(Walk& walk, const QString& folder, int depth)
{
    if (!isFirstVisit(walk, folder))
        return;
    for (const FileTree::Entry& entry : sortedEntries(folder)) {
        // Tested before each append, so once the list is full the callers further up stop as well.
        if (walk.entries.size() >= kMaxEntries)
            return;
        const QString path = folder + u'/' + entry.name;
        walk.entries.append({ walk.show(path), entry.isDirectory });
        // Entries of the starting folder have depth 0. A folder found at depth 7 is entered and
        // its entries get depth 8; folders among those are listed but not entered.
        if (walk.depth == AgentEnvironment::Depth::Recursive && entry.isDirectory
            && depth < kMaxDepth)
            walkFolder(walk, path, depth + 1);
    }
}

} // namespace

QList<AgentFileEntry> list(const QString& folder, AgentEnvironment::Depth depth,
    const std::function<QString(const QString& path)>& show)
{
    Walk walk { depth, show, {}, {} };
    walkFolder(walk, folder, 0);
    return walk.entries;
}

} // namespace wendroft::WorkspaceListing
