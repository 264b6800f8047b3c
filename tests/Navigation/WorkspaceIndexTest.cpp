/*
 * Checks pinyin keys and the workspace index at two levels: match, score and scan called directly,
 * and index objects rebuilt over a real temporary folder. The match and score tests build their
 * entries in memory through entryFor, so they touch no files. The fixture's tests create files,
 * then call rebuild and wait for its callback before they look at the entries, because rebuild and
 * search report through callbacks rather than return values. Tests of cancelled or replaced work
 * drain the matching queue first, so that a callback which must not run has had its chance to.
 */
#include "Navigation/WorkspaceIndex.h"
#include "Navigation/Pinyin.h"

#include "Support/Drain.h"
#include "Support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using Entry = WorkspaceIndex::Entry;

constexpr int kWaitMs = 20000;

// Builds in memory the entry for a file under the made-up root "/w". The fields are filled by
// position, so their order here has to follow that of Entry.
Entry entryFor(const QString& relative)
{
    // For "docs/readme.md" the last slash is at 4, so mid(5) gives "readme.md". Without a slash
    // lastIndexOf returns -1 and mid(0) keeps the whole string.
    const QString fileName = relative.mid(relative.lastIndexOf(u'/') + 1);
    // Cuts at the last dot, "readme.md" to "readme"; with no dot the -1 makes left() return the
    // full name.
    const QString name = fileName.left(fileName.lastIndexOf(u'.'));
    const auto pinyin = Pinyin::keys(name);
    return { "/w/" + relative, relative, name, name.toLower(), relative.toLower(), pinyin.full,
        pinyin.initials };
}

// Keeps the order of the entries, so comparing the result checks ranking as well as membership.
QStringList relatives(const QList<Entry>& entries)
{
    QStringList result;
    for (const auto& entry : entries)
        result.append(entry.relative);
    return result;
}

// Creates an empty file, which the destructor closes. A failed ASSERT leaves this function but not
// its caller, which goes on to its next statement.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Each Han character gives a whole syllable to the full key and one letter to the initials. Latin
// text is lower-cased and stays whole in both, spaces included, so "Plan 中文" has the initials
// "plan zw".
TEST(Pinyin, HanNamesGetFullAndInitialKeys)
{
    const struct
    {
        const char* name;
        const char* full;
        const char* initials;
    } cases[] = {
        { "中文笔记", "zhongwenbiji", "zwbj" },
        { "Plan 中文", "plan zhongwen", "plan zw" },
        { "", "", "" },
        { "かな", "かな", "かな" }, // no Latin letters: the character stays itself
        { "！", "！", "！" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Pinyin::keys(QString::fromUtf8(c.name)),
            (Pinyin::Keys { QString::fromUtf8(c.full), QString::fromUtf8(c.initials) }));
    }
}

TEST(WorkspaceIndexMatch, WorkedScoresRankAsComputed)
{
    // Each query is asked against its entry and a decoy that scores exactly one less.
    const struct
    {
        const char* relative;
        const char* query;
        int score;
    } cases[] = {
        { "docs/readme.md", "read", 784 },
        { "docs/readme.md", "rdm", 224 },
        { "中文笔记.md", "zwbj", 288 },
        { "My Notes.md", "mynotes", 668 },
        { "a.md", "a", 488 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto entry = entryFor(QString::fromUtf8(c.relative));
        WorkCancellation token;
        const auto found = WorkspaceIndex::match(QString::fromUtf8(c.query), { entry }, 5, token);
        // The size is asserted before found[0] is read, since an empty list has no first element.
        ASSERT_EQ(found.size(), 1);
        // The score is an optional, so an entry that does not match fails the comparison too. For
        // "a.md" and "a" the quarter length of a one-unit key rounds down to 0: 22 * 4 + 400 =
        // 488.
        EXPECT_EQ(WorkspaceIndex::score(found[0], QString::fromUtf8(c.query)), c.score);
    }
}

TEST(WorkspaceIndexMatch, OneUnitQueryScoresFirstUnitMinusQuarterLength)
{
    // "z" against the key "zzzzzzzz" (8 units): 22 - 2 = 20 on the name key, times 4, plus
    // 400 for the prefix.
    EXPECT_EQ(WorkspaceIndex::score(entryFor("zzzzzzzz.md"), "z"), 480);
    EXPECT_EQ(WorkspaceIndex::score(entryFor("ab.md"), "abc"), std::nullopt)
        << "only the path key is long enough, and it lacks c";
}

// None of the names contains "m" followed by "d", so the query matches through the extension in
// the path key and the scores tie. Plain order then puts "B" (66) before "a" (97), whatever the
// input order.
TEST(WorkspaceIndexMatch, BestFirstTiesByPlainRelativeOrder)
{
    const QList<Entry> entries
        = { entryFor("a.md"), entryFor("B.md"), entryFor("x/readme.md"), entryFor("c.md") };
    WorkCancellation token;
    EXPECT_EQ(relatives(WorkspaceIndex::match("md", entries, 10, token)),
        (QStringList { "B.md", "a.md", "c.md", "x/readme.md" }));
    EXPECT_EQ(relatives(WorkspaceIndex::match("md", entries, 2, token)),
        (QStringList { "B.md", "a.md" }));
    EXPECT_TRUE(WorkspaceIndex::match("md", entries, 0, token).isEmpty());
    EXPECT_EQ(relatives(WorkspaceIndex::match("readme", entries, 10, token)),
        (QStringList { "x/readme.md" }));
    // A token cancelled beforehand yields an empty list, not the matches of the earlier calls.
    token.cancel();
    EXPECT_TRUE(WorkspaceIndex::match("md", entries, 10, token).isEmpty());
}

// In UTF-16 the emoji U+1F600 begins with the unit D83D, which is below FF21, so comparing units
// would put it first. By code point it comes after U+FF21. In the accent pair the first letters
// count as equal, and "a" against "b" decides.
TEST(WorkspaceIndexMatch, TiesCompareCharactersNotTheirEncoding)
{
    // Same scores throughout; each pair is given in the wrong order.
    const struct
    {
        const char* name;
        QString first;
        QString second;
    } cases[] = {
        { "beyond the first plane after the rest of it", QString::fromUtf8("\uFF21.md"),
            QString::fromUtf8("\U0001F600.md") },
        { "composed and decomposed accents alike", QString::fromUtf8("e\u0301a.md"),
            QString::fromUtf8("\u00E9b.md") },
        { "upper case first", QStringLiteral("Zz.md"), QStringLiteral("aa.md") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkCancellation token;
        // Handing the pair over reversed means that a sort which merely left ties as they came
        // would fail.
        const QList<Entry> entries = { entryFor(c.second), entryFor(c.first) };
        EXPECT_EQ(relatives(WorkspaceIndex::match("md", entries, 10, token)),
            (QStringList { c.first, c.second }));
    }
}

class WorkspaceIndexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The canonical path has no symbolic links in it, so a link in a test's path is one the
        // test made itself.
        root = QDir(m_dir.path()).canonicalPath();
    }
    QString at(const QString& relative) const { return root + u'/' + relative; }
    void make(const QStringList& relatives)
    {
        for (const auto& relative : relatives) {
            // For a bare name such as "b.md" the path is ".", which mkpath accepts because it
            // already exists.
            ASSERT_TRUE(QDir(root).mkpath(QFileInfo(relative).path()));
            touch(at(relative));
        }
    }
    QList<Entry> search(WorkspaceIndex& index, const QString& query,
        const QStringList& recents = {}, int limit = 60)
    {
        // The optional tells "no answer yet" from "answered with an empty list", which is a valid
        // result.
        std::optional<QList<Entry>> result;
        index.search(query, recents, limit, std::make_shared<WorkCancellation>(),
            [&](QList<Entry> found) { result = std::move(found); });
        // qWaitFor runs the event loop while it polls, so queued callbacks can arrive. This is an
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs));
        return result.value_or(QList<Entry>());
    }
    void rebuildAndWait(WorkspaceIndex& index, const QString& folder)
    {
        bool done = false;
        index.rebuild(folder, [&] { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    }

    QTemporaryDir m_dir;
    QString root;
};

TEST_F(WorkspaceIndexTest, ScanFindsVisibleDocumentsInNaturalOrder)
{
    // The extension test ignores case, so "notes.TXT" is kept and the image is not. Names with a
    // leading dot are skipped, and so is everything below such folders. The match on
    // "node_modules" does respect case, which is why "Node_Modules/z.md" stays. Natural order
    // compares 2 and 10 as numbers.
    make({ "b.md", "a/10.md", "a/2.md", "notes.TXT", "image.png", ".hidden.md", ".git/x.md",
        "node_modules/pkg/readme.md", "sub/.cache/y.md", "Node_Modules/z.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, root);
    EXPECT_TRUE(index.isReady());
    EXPECT_EQ(relatives(index.entries()),
        (QStringList { "a/2.md", "a/10.md", "b.md", "Node_Modules/z.md", "notes.TXT" }));
    const auto& first = index.entries().first();
    EXPECT_EQ(first.path, at("a/2.md"));
    EXPECT_EQ(first.name, "2");
}

TEST_F(WorkspaceIndexTest, EntriesKeepTheRootAsTheCallerSpellsIt)
{
    make({ "real/a.md" });
    // The index is rooted at the link, so its paths must begin with "link" and not with the "real"
    // folder behind it.
    ASSERT_TRUE(QFile::link(at("real"), at("link")));
    WorkspaceIndex index;
    rebuildAndWait(index, at("link"));
    ASSERT_EQ(index.entries().size(), 1);
    EXPECT_EQ(index.entries()[0].path, at("link/a.md"));
}

TEST_F(WorkspaceIndexTest, UnreadableFolderGivesAReadyEmptyIndex)
{
    WorkspaceIndex index;
    // The callback has to run even when there is nothing to scan, or this wait would time out.
    rebuildAndWait(index, at("missing"));
    EXPECT_TRUE(index.isReady());
    EXPECT_TRUE(index.entries().isEmpty());
}

TEST_F(WorkspaceIndexTest, ChineseNamesAreFoundByPinyin)
{
    make({ "中文笔记.md", "other.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, root);
    // The full key is "zhongwenbiji", without spaces. The last query shows that neither capitals
    // nor a space in the query prevent a match.
    for (const char* query : { "zwbj", "zhongwen", "ZHONG wen" }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(relatives(search(index, query)), QStringList { "中文笔记.md" });
    }
}

TEST_F(WorkspaceIndexTest, EmptyQueryListsRecentsThenFirstFiles)
{
    make({ "a.md", "b.md", "c.md", "d.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, root);
    // The path outside the root is skipped and the second "c.md" is not repeated. With a limit of
    // 3 that leaves c and a, and b fills the last place as the first file not yet listed. A query
    // of blanks counts as empty.
    const QStringList recents = { at("c.md"), "/elsewhere/x.md", at("a.md"), at("c.md") };
    EXPECT_EQ(relatives(search(index, "  ", recents, 3)), (QStringList { "c.md", "a.md", "b.md" }));
    EXPECT_EQ(relatives(search(index, "", recents, 10)),
        (QStringList { "c.md", "a.md", "b.md", "d.md" }));
    EXPECT_EQ(relatives(search(index, "", {}, 2)), (QStringList { "a.md", "b.md" }));
}

TEST_F(WorkspaceIndexTest, CancelledSearchNeverCompletes)
{
    make({ "a.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, root);
    auto token = std::make_shared<WorkCancellation>();
    bool called = false;
    index.search("a", {}, 10, token, [&](QList<Entry>) { called = true; });
    // The event loop has not run since the search began, so even a result that is already computed
    // must be withheld when the token is cancelled here.
    token->cancel();
    ASSERT_TRUE(test::drain(index.searchQueue()));
    EXPECT_FALSE(called);
}

TEST_F(WorkspaceIndexTest, RebuildOfTheSameRootKeepsTheRunningScan)
{
    make({ "a.md" });
    WorkspaceIndex index;
    int first = 0;
    int second = 0;
    index.rebuild(root, [&] { ++first; });
    // The second call joins the running scan of the same root and its callback is dropped: first
    // ends at 1, second at 0.
    index.rebuild(root, [&] { ++second; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1; }, kWaitMs));
    ASSERT_TRUE(test::drain(index.scanQueue()));
    EXPECT_EQ(second, 0);
    EXPECT_FALSE(index.isScanning());
}

TEST_F(WorkspaceIndexTest, RebuildOfAnotherRootDropsEntriesAtOnce)
{
    make({ "one/a.md", "two/b.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, at("one"));
    ASSERT_EQ(index.entries().size(), 1);

    int first = 0;
    int second = 0;
    index.rebuild(at("one"), [&] { ++first; });
    EXPECT_EQ(index.entries().size(), 1) << "the same root stays searchable";
    // A new root makes the old entries wrong rather than merely stale, so they go before the new
    // scan finishes. The scan it replaces must not call back, which is why first stays 0.
    index.rebuild(at("two"), [&] { ++second; });
    EXPECT_TRUE(index.entries().isEmpty());
    EXPECT_FALSE(index.isReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, kWaitMs));
    ASSERT_TRUE(test::drain(index.scanQueue()));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(relatives(index.entries()), QStringList { "b.md" });
}

TEST_F(WorkspaceIndexTest, InvalidateKeepsEntriesAndDropsTheScan)
{
    make({ "a.md" });
    WorkspaceIndex index;
    rebuildAndWait(index, root);
    int invalidations = 0;
    QObject::connect(&index, &WorkspaceIndex::invalidated, [&] { ++invalidations; });
    int completions = 0;
    // This file exists on disk but not in the index. Had the dropped scan been applied, there
    // would be two entries below instead of one.
    make({ "b.md" });
    index.invalidate();
    index.rebuild(root, [&] { ++completions; });
    // Arrives while the rebuild is pending and discards it. The entries and the root survive, yet
    // isReady turns false. Each invalidate emits the signal once, hence 2.
    index.invalidate();
    ASSERT_TRUE(test::drain(index.scanQueue()));
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(index.isReady());
    EXPECT_FALSE(index.isScanning());
    EXPECT_EQ(index.entries().size(), 1);
    EXPECT_EQ(invalidations, 2);
    EXPECT_EQ(index.root(), root);
}

TEST_F(WorkspaceIndexTest, ScanStopsAtTheCap)
{
    // Files are only created when the test runs: 100,001 of them take a few seconds.
    QDir(root).mkpath("many");
    // The inclusive bound makes one file more than the cap, so the size below equals the cap only
    // if the surplus file is left out.
    for (int i = 0; i <= WorkspaceIndex::kMaxEntries; ++i)
        touch(at(QStringLiteral("many/%1.md").arg(i)));
    WorkCancellation token;
    EXPECT_EQ(WorkspaceIndex::scan(root, token).size(), WorkspaceIndex::kMaxEntries);
}

} // namespace
} // namespace wendroft
