/*
 * Checks how a filter turns a batch of file events into the set of folders to look at again. Most
 * of the rules sit in one table, where each row pairs a filter and a batch with the expected
 * result, and a loop runs reduce on every row. The last test asks isIgnored directly about single
 * paths. No events come from the system: the paths are plain strings and need not exist.
 */
#include "Platform/FileEvents/FileEvent.h"

#include "Support/QtPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Flag = FileEvent::Flag;

const QString kRoot = QStringLiteral("/w");

// By default content changes are ignored and nullopt sets no limit to certain files. The two
// folder names are the ones ignored below the root.
FileEventFilter filter(FileContents contents = FileContents::Ignored,
    std::optional<QSet<QString>> files = std::nullopt)
{
    return { kRoot, contents, std::move(files),
        { QStringLiteral("node_modules"), QStringLiteral("venv") } };
}

struct ReduceCase
{
    const char* name;
    FileEventFilter filter;
    std::vector<FileEvent> batch;
    std::optional<ChangedFolders> expected;
};

TEST(FileEventFilter, ReducesABatchToTheFoldersThatChanged)
{
    // Three outcomes must stay apart: nullopt means nothing changed, a ChangedFolders without a
    // set means everything may have, and one with a set names the folders.
    const std::optional<ChangedFolders> nothing;
    const std::optional<ChangedFolders> everything = ChangedFolders();
    const auto folders = [](QSet<QString> set) {
        return std::optional<ChangedFolders>(ChangedFolders(std::move(set)));
    };
    // Events in the same folder merge. In the third row a.md gives "/w", while b.md and c.md both
    // give "/w/sub", so three events leave two folders. A created folder reports itself too, since
    // it may already have contents. A file named in the observed set is reported even if its name
    // is hidden.
    const ReduceCase cases[] = {
        { "CreatedFileReportsItsFolder", filter(), { { "/w/sub/a.md", Flag::Created } },
            folders({ "/w/sub" }) },
        { "CreatedFolderReportsParentAndItself", filter(),
            { { "/w/sub/new", Flag::Created | Flag::IsDirectory } },
            folders({ "/w/sub", "/w/sub/new" }) },
        { "RemovedAndRenamedMerge", filter(),
            { { "/w/a.md", Flag::Removed }, { "/w/sub/b.md", Flag::Renamed },
                { "/w/sub/c.md", Flag::Renamed } },
            folders({ "/w", "/w/sub" }) },
        { "ContentChangeIgnoredWithoutMonitoring", filter(),
            { { "/w/a.md", Flag::Modified }, { "/w/b.md", Flag::MetadataChanged } }, nothing },
        { "ContentChangeReportedWhenMonitored", filter(FileContents::Monitored),
            { { "/w/a.md", Flag::Modified } }, folders({ "/w" }) },
        { "RescanDropsTheRestOfTheBatch", filter(),
            { { "/w/a.md", Flag::Created }, { "/w", Flag::MustRescan },
                { "/w/b.md", Flag::Created } },
            everything },
        { "RootChangedMeansEverything", filter(), { { "/w", Flag::RootChanged } }, everything },
        { "UnmountMeansEverything", filter(), { { "/w", Flag::Unmounted } }, everything },
        { "BelowHiddenFolderIsSilent", filter(),
            { { "/w/.git/objects/ab", Flag::Created }, { "/w/sub/.cache/x.md", Flag::Created },
                { "/w/.DS_Store", Flag::Created } },
            nothing },
        { "BelowIgnoredFolderIsSilent", filter(),
            { { "/w/node_modules/x/readme.md", Flag::Created },
                { "/w/a/venv/b.md", Flag::Removed } },
            nothing },
        { "IgnoredNamesAreCaseSensitive", filter(), { { "/w/Node_Modules/a.md", Flag::Created } },
            folders({ "/w/Node_Modules" }) },
        { "ObservedFilesOnly", filter(FileContents::Monitored, QSet<QString> { "/w/a.md" }),
            { { "/w/a.md", Flag::Modified }, { "/w/b.md", Flag::Modified } }, folders({ "/w" }) },
        { "UnobservedFileIsSilent", filter(FileContents::Monitored, QSet<QString> { "/w/a.md" }),
            { { "/w/b.md", Flag::Created } }, nothing },
        { "ObservedFilesSkipTheIgnoreRule",
            filter(FileContents::Monitored, QSet<QString> { "/w/.a.md" }),
            { { "/w/.a.md", Flag::Modified } }, folders({ "/w" }) },
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, as all rows share one check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.filter.reduce(c.batch), c.expected);
    }
}

TEST(FileEventFilter, PathsOutsideTheRootAreJudgedWhole)
{
    const auto f = filter();
    // A path outside the root has no part to strip, so a hidden folder anywhere in it makes it
    // ignored. The root itself is not ignored.
    EXPECT_FALSE(f.isIgnored("/elsewhere/a.md"));
    EXPECT_TRUE(f.isIgnored("/elsewhere/.hidden/a.md"));
    EXPECT_FALSE(f.isIgnored("/w"));
}

} // namespace
} // namespace wendroft
