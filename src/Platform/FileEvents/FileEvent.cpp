/*
 * Reduces a batch of file events to the folders that must be listed again. Events are filtered by
 * kind, then by the observed files or, without those, by ignored names; a rescan event overrides
 * all of this and ends the reduction at once.
 */
#include "Platform/FileEvents/FileEvent.h"

namespace wendroft {

namespace {

using Flag = FileEvent::Flag;

constexpr FileEvent::Flags kListingChanges = Flag::Created | Flag::Removed | Flag::Renamed;
constexpr FileEvent::Flags kContentChanges = Flag::Modified | Flag::MetadataChanged;
constexpr FileEvent::Flags kRescan = Flag::MustRescan | Flag::RootChanged | Flag::Unmounted;

// "/a/b.md" gives "/a"; for "/b.md" the slash is at 0, so the root itself is returned.
QString folderOf(const QString& path)
{
    const auto slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

std::optional<ChangedFolders> FileEventFilter::reduce(const std::vector<FileEvent>& batch) const
{
    const auto mask
        = contents == FileContents::Monitored ? kListingChanges | kContentChanges : kListingChanges;
    QSet<QString> folders;
    for (const auto& event : batch) {
        // An engaged result holding an empty optional means everything; the plain std::nullopt at
        // the end means nothing.
        if (event.flags & kRescan)
            return ChangedFolders();
        if (!(event.flags & mask))
            continue;
        if (observedFiles ? !observedFiles->contains(event.path) : isIgnored(event.path))
            continue;
        folders.insert(folderOf(event.path));
        // A folder that appeared or moved needs its own entries read, not just its parent's.
        if (event.flags & Flag::IsDirectory)
            folders.insert(event.path);
    }
    if (folders.isEmpty())
        return std::nullopt;
    return ChangedFolders(std::move(folders));
}

bool FileEventFilter::isIgnored(const QString& path) const
{
    // The closing slash keeps a root "/work" from matching "/workshop".
    const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
    const QStringView relative
        = path.startsWith(prefix) ? QStringView(path).mid(prefix.size()) : QStringView(path);
    for (const auto piece : relative.split(u'/', Qt::SkipEmptyParts)) {
        if (piece.startsWith(u'.') || ignoredFolderNames.contains(piece.toString()))
            return true;
    }
    return false;
}

} // namespace wendroft
