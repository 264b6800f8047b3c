/*
 * Runs real FileWatcher objects over a temporary folder tree, changes the tree and checks which
 * folders the reports name. A watcher works on the shared FileEventQueue and its reports are
 * posted to the main thread, where a Reports object stores them; they arrive only while a test
 * runs the event loop. A check that something is reported waits for it with a time limit. A check
 * that nothing is reported first calls waitUntilWatchersReported(), because an empty list proves
 * nothing until the queue and the main thread have caught up.
 */
#include "Platform/FileEvents/FileWatcher.h"
#include "Platform/FileEvents/FileEventQueue.h"

#include "Support/QtPrinters.h"
#include "WatcherReports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace wendroft {
namespace {

// An upper bound, not a delay: qWaitFor returns as soon as its condition holds, so only a failing
// test takes this long.
constexpr int kWaitMs = 5000;

// Every report a watcher delivered, in order.
struct Reports
{
    // A report without a value stands for "anything may have changed"; one with a value holds the
    // paths of the changed folders.
    std::vector<ChangedFolders> all;

    // The handler keeps a pointer to this object, so a Reports must outlive its watcher and stay
    // where it is. The tests declare it before the watcher, which is then destroyed first.
    FileWatcher::Handler handler()
    {
        return [this](const ChangedFolders& folders) { all.push_back(folders); };
    }
    bool sawEverything() const
    {
        return std::ranges::any_of(all, [](const auto& r) { return !r.has_value(); });
    }
    // Reports without a value add nothing here, so the set can be empty while sawEverything() is
    // true.
    QSet<QString> folders() const
    {
        QSet<QString> merged;
        for (const auto& report : all) {
            if (report)
                merged.unite(*report);
        }
        return merged;
    }
    // An earlier report that named the folder satisfies this at once. Clear `all` first when only
    // a new report should count.
    bool waitForFolder(const QString& folder) const
    {
        return QTest::qWaitFor([&] { return folders().contains(folder); }, kWaitMs);
    }
};

// The watcher's start runs on its queue; a job queued after it runs after it.
void waitUntilStarted()
{
    // The job refers to this local promise, so the function has to block until the value is set.
    std::promise<void> done;
    FileEventQueue::shared().async([&] { done.set_value(); });
    done.get_future().wait();
}

// Appending keeps what a file already holds: with no contents this creates a missing file and
// leaves an existing one as it was. A failed ASSERT_TRUE returns from this helper only, and the
// calling test runs on.
void writeFile(const QString& path, const QByteArray& contents = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append)) << path.toStdString();
    file.write(contents);
}

class FileWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Reported paths are compared as exact strings, so symbolic links in the temporary path
        // are resolved before any expected path is built from it.
        root = QDir(m_dir.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath("sub/deep"));
        writeFile(root + "/sub/old.md");
    }

    // Watches whatever `root` is at the time of the call; some tests move `root` to a subfolder
    // first. The watcher has started by the time this returns, so a change made next cannot slip
    // in ahead of it.
    std::unique_ptr<FileWatcher> watch(Reports& reports,
        FileContents contents = FileContents::Ignored,
        std::optional<QSet<QString>> files = std::nullopt)
    {
        auto watcher = std::make_unique<FileWatcher>(
            FileWatcher::Options { root, contents, std::move(files),
                { QStringLiteral("node_modules"), QStringLiteral("venv") } },
            reports.handler());
        waitUntilStarted();
        return watcher;
    }

    QTemporaryDir m_dir;
    QString root;
};

TEST_F(FileWatcherTest, ChangesInASubfolderReportThatSubfolder)
{
    const struct
    {
        const char* name;
        std::function<void(const QString&)> change;
    } cases[] = {
        { "Create", [](const QString& sub) { writeFile(sub + "/new.md"); } },
        { "Delete", [](const QString& sub) { QFile::remove(sub + "/old.md"); } },
        { "Rename",
            [](const QString& sub) { QFile::rename(sub + "/old.md", sub + "/renamed.md"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The Delete and Rename cases use up old.md, so each round puts it back, before the
        // watcher exists.
        writeFile(root + "/sub/old.md");
        writeFile(root + "/sub/deep/old.md");
        Reports reports;
        const auto watcher = watch(reports);
        // Both levels change, and each must be named itself: a report of the parent alone would
        // leave the second wait to time out.
        c.change(root + "/sub/deep");
        c.change(root + "/sub");
        ASSERT_TRUE(reports.waitForFolder(root + "/sub"));
        ASSERT_TRUE(reports.waitForFolder(root + "/sub/deep"));
        EXPECT_FALSE(reports.sawEverything());
    }
}

TEST_F(FileWatcherTest, NewFolderReportsParentAndItselfAndIsWatched)
{
    Reports reports;
    const auto watcher = watch(reports);
    // One call makes both folders in quick succession, so inner may exist before the watcher has
    // reacted to made. It still has to be reported.
    ASSERT_TRUE(QDir(root).mkpath("sub/made/inner"));
    ASSERT_TRUE(reports.waitForFolder(root + "/sub"));
    ASSERT_TRUE(reports.waitForFolder(root + "/sub/made"));
    ASSERT_TRUE(reports.waitForFolder(root + "/sub/made/inner"));

    writeFile(root + "/sub/made/inner/x.md");
    // The event loop has not run since the write, so the write's report cannot be among those
    // thrown away here.
    reports.all.clear();
    ASSERT_TRUE(reports.waitForFolder(root + "/sub/made/inner"));
}

TEST_F(FileWatcherTest, RenamedFolderIsWatchedUnderItsNewName)
{
    Reports reports;
    const auto watcher = watch(reports);
    ASSERT_TRUE(QDir(root).rename("sub", "moved"));
    ASSERT_TRUE(reports.waitForFolder(root + "/moved"));
    // Lets the rename's remaining reports arrive, so that the clear below leaves only what the
    // next write brings.
    ASSERT_TRUE(test::waitUntilWatchersReported());
    reports.all.clear();

    writeFile(root + "/moved/deep/x.md");
    ASSERT_TRUE(reports.waitForFolder(root + "/moved/deep"));
    // A watch that survived the rename with its old path would report the folder under the name it
    // no longer has.
    EXPECT_FALSE(reports.folders().contains(root + "/sub/deep"));
}

TEST_F(FileWatcherTest, FolderMovedInFromOutsideIsWatched)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir(outside.path()).mkpath("came/along"));
    Reports reports;
    const auto watcher = watch(reports);
    // The rename adds one entry to root and changes nothing inside came, so along can only be
    // watched if the watcher looks into the folder that arrived.
    ASSERT_TRUE(QDir().rename(outside.path() + "/came", root + "/came"));
    ASSERT_TRUE(reports.waitForFolder(root + "/came"));

    writeFile(root + "/came/along/x.md");
    ASSERT_TRUE(reports.waitForFolder(root + "/came/along"));
}

TEST_F(FileWatcherTest, HiddenAndIgnoredFoldersAreSilent)
{
    ASSERT_TRUE(QDir(root).mkpath(".git/objects"));
    ASSERT_TRUE(QDir(root).mkpath("node_modules/pkg"));
    Reports reports;
    const auto watcher = watch(reports);
    writeFile(root + "/.git/objects/ab");
    writeFile(root + "/node_modules/pkg/readme.md");
    // The folders above existed when the watcher started; this one appears while it runs, which
    // tests the same rule on the other path.
    ASSERT_TRUE(QDir(root).mkpath("sub/.cache/inner"));
    writeFile(root + "/sub/.cache/inner/x.md");
    ASSERT_TRUE(test::waitUntilWatchersReported());
    // A change that must be reported shows that the watcher is alive, so the silence about the
    // other folders means they were skipped.
    writeFile(root + "/sub/deep/sentinel.md");
    ASSERT_TRUE(reports.waitForFolder(root + "/sub/deep"));
    ASSERT_TRUE(test::waitUntilWatchersReported());
    // The exact set also rules out /sub, although .cache was created in it.
    EXPECT_EQ(reports.folders(), QSet<QString> { root + "/sub/deep" });
}

TEST_F(FileWatcherTest, WritingInPlaceIsReportedOnlyWhenContentsAreMonitored)
{
    const QString file = root + "/sub/old.md";
    Reports listing;
    Reports contents;
    Reports other;
    const auto listingWatcher = watch(listing);
    // The first watcher keeps the whole tree; the two made after this line watch only /sub.
    root += "/sub";
    const auto contentsWatcher = watch(contents, FileContents::Monitored, QSet { file });
    const auto otherWatcher
        = watch(other, FileContents::Monitored, QSet<QString> { root + "/another.md" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return contents.sawEverything(); }, kWaitMs))
        << "a watcher of contents first reports everything";
    // The other contents watcher may send a first report as well, so it is drained and cleared.
    // `contents` needs no clearing, since a report without a value adds no folder to the wait
    // below.
    ASSERT_TRUE(test::waitUntilWatchersReported());
    other.all.clear();

    writeFile(file, "changed");
    ASSERT_TRUE(contents.waitForFolder(root));
    ASSERT_TRUE(test::waitUntilWatchersReported());
    EXPECT_TRUE(listing.all.empty());
    EXPECT_TRUE(other.all.empty());
}

// While a report waits for its time, the watcher leaves further events with the kernel, which
// folds a file written in many pieces into one event: everything that happens then is in the
// report, and what happens after it is reported too.
TEST_F(FileWatcherTest, ChangesWhileAReportWaitsAndAfterItAreAllReported)
{
    root += "/sub";
    const QString old = root + "/old.md";
    const QString added = root + "/added.md";
    Reports reports;
    const auto watcher = watch(reports, FileContents::Monitored, QSet { old, added });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.sawEverything(); }, kWaitMs));
    ASSERT_TRUE(test::waitUntilWatchersReported());

    struct Step
    {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        { "OneWrite", [&] { writeFile(old, "first"); } },
        { "ManyPiecesThenANewFile",
            [&] {
                // This write gets a report under way, so the 2000 pieces that follow can fall into
                // its waiting time.
                writeFile(old, "starts a report");
                QFile file(old);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
                for (int piece = 0; piece < 2000; ++piece) {
                    file.write(QByteArray(64, 'x'));
                    // Without the flush QFile would gather the pieces in its buffer, and the
                    // kernel would see far fewer writes.
                    file.flush();
                }
                file.close();
                writeFile(added, "new");
            } },
        { "AfterTheReport", [&] { writeFile(added, "more"); } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Counts from here instead of clearing, so the folder check at the end of the loop covers
        // the reports of all steps so far.
        const std::size_t before = reports.all.size();
        step.change();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.all.size() > before; }, kWaitMs));
        ASSERT_TRUE(test::waitUntilWatchersReported());
        // One report may already be waiting when the step's later changes come, and a second
        // covers what follows it. More than two would mean that the pieces are reported
        // separately.
        EXPECT_LE(reports.all.size(), before + 2);
        EXPECT_EQ(reports.folders(), QSet<QString> { root });
    }
}

TEST_F(FileWatcherTest, BurstOfFilesIsCoalesced)
{
    constexpr int kFiles = 5000;
    Reports reports;
    const auto watcher = watch(reports);
    for (int i = 0; i < kFiles; ++i)
        writeFile(root + QStringLiteral("/sub/deep/n%1.md").arg(i));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reports.sawEverything() || reports.folders().contains(root + "/sub/deep"); },
        kWaitMs));
    ASSERT_TRUE(test::waitUntilWatchersReported());
    // Reports come at most every half second, not one per file. A lost-events report (an
    // overflowing queue) is also a right answer.
    EXPECT_LT(reports.all.size(), 20u);
    if (!reports.sawEverything()) {
        EXPECT_EQ(reports.folders(), QSet<QString> { root + "/sub/deep" });
    }
}

TEST_F(FileWatcherTest, RemovedOrMovedRootReportsEverything)
{
    // Removing comes first because it takes only sub/deep and leaves /sub for the move. The other
    // way round, /sub/deep would be gone from its path.
    for (const bool move : { false, true }) {
        SCOPED_TRACE(move ? "Moved" : "Removed");
        const QString previous = root;
        root += move ? "/sub" : "/sub/deep";
        Reports reports;
        const auto watcher = watch(reports);
        if (move)
            ASSERT_TRUE(QDir().rename(root, previous + "/elsewhere"));
        else
            ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports.sawEverything(); }, kWaitMs));
        root = previous;
    }
}

TEST_F(FileWatcherTest, WatcherStoppedAtOnceNeverReports)
{
    Reports reports;
    // Built directly because watch() would wait for the start, while here stop() has to be able to
    // come before it. A contents watcher normally opens with a report of everything, so the empty
    // list shows that this one is held back too.
    FileWatcher watcher({ root, FileContents::Monitored, std::nullopt, {} }, reports.handler());
    watcher.stop();
    waitUntilStarted();
    writeFile(root + "/sub/new.md");
    ASSERT_TRUE(test::waitUntilWatchersReported());
    EXPECT_TRUE(reports.all.empty());
}

TEST_F(FileWatcherTest, ReportQueuedBeforeStopIsDropped)
{
    Reports reports;
    const auto watcher = watch(reports);
    writeFile(root + "/sub/new.md");
    // The main thread is busy while the report is posted to it.
    std::promise<void> posted;
    test::afterWatchersReported([&] { posted.set_value(); });
    // Blocking here keeps the event loop from running, so the report is posted but not yet
    // delivered when stop() is called. The wait after stop() runs the loop, which would deliver it
    // if it had not been dropped.
    posted.get_future().wait();
    watcher->stop();
    ASSERT_TRUE(test::waitUntilWatchersReported());
    EXPECT_TRUE(reports.all.empty());
}

TEST_F(FileWatcherTest, ObservedFilesCanBeReplaced)
{
    Reports reports;
    const auto watcher = watch(reports, FileContents::Monitored, QSet<QString> { root + "/a.md" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.sawEverything(); }, kWaitMs));
    ASSERT_TRUE(test::waitUntilWatchersReported());
    reports.all.clear();
    // The write follows with no wait between, so the new set must already apply to it: creating
    // a.md, observed until now, has to stay silent.
    watcher->setObservedFiles(QSet<QString> { root + "/b.md" });
    writeFile(root + "/a.md");
    ASSERT_TRUE(test::waitUntilWatchersReported());
    EXPECT_TRUE(reports.all.empty());
    writeFile(root + "/b.md");
    ASSERT_TRUE(reports.waitForFolder(root));
}

} // namespace
} // namespace wendroft
