#pragma once

#include <QFlags>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace wendroft {

// A watcher's report: the folders whose entries changed, or std::nullopt when everything under the
// watched folder must be read again.
using ChangedFolders = std::optional<QSet<QString>>;

// Whether a watcher also reports changes to the contents and metadata of files.
enum class FileContents { Ignored, Monitored };

// One change seen under a watched folder: an absolute path and what happened to it.
struct FileEvent
{
    enum class Flag {
        Created = 0x1,
        Removed = 0x2,
        Renamed = 0x4, // moved within, into or out of the tree
        Modified = 0x8,
        MetadataChanged = 0x10,
        IsDirectory = 0x20,
        MustRescan = 0x40, // events were lost (queue overflow, out of watches)
        RootChanged = 0x80, // the watched folder itself was deleted or moved
        Unmounted = 0x100,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    QString path;
    Flags flags;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FileEvent::Flags)

// How one watcher turns a batch of events into a report. Pure; the watcher makes one per batch.
struct FileEventFilter
{
    QString rootPath; // the watched folder, symbolic links resolved
    FileContents contents = FileContents::Ignored;
    std::optional<QSet<QString>> observedFiles; // std::nullopt: every path under the root counts
    QSet<QString> ignoredFolderNames;

    // std::nullopt when the batch holds nothing to report.
    std::optional<ChangedFolders> reduce(const std::vector<FileEvent>& batch) const;
    // True for a path below a hidden or ignored folder, or itself hidden or ignored.
    bool isIgnored(const QString& path) const;
};

} // namespace wendroft
