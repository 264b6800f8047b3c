/*
 * Drives the reading, change detection and saving of documents on real files in a scratch home,
 * and checks the bytes, modes, backups and hidden temporaries found afterwards. The usual path is
 * to write bytes, read them into a file object, save through it, then compare the disk with the
 * version the object now holds. A save asks its callback more than once whether to go on, and
 * tests count these questions to interfere at a chosen step. Where a save has to be killed or run
 * out of room, it runs in a process of its own.
 */
#include "Document/MarkdownFile.h"

#include "Document/StagedFile.h"
#include "DocumentTestSupport.h"
#include "SaveProcessKiller.h"
#include "SaveProcessTexts.h"
#include "Support/Localization.h"
#include "Support/PiecesOf.h"
#include "Support/UserDefaults.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <thread>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace wendroft {
namespace {

using testing::modeOf;
using testing::readBytes;
using testing::ScratchHome;
using testing::writeBytes;
using Kind = MarkdownFile::ExternalChange::Kind;
using ErrorKind = MarkdownFile::FileError::Kind;

// Whether the thread comes to wait in the kernel for a lock (a futex) within a few seconds: the
// only contended lock on a save's way is the one of the path being written.
bool waitsOnALock(pid_t thread)
{
    // The kernel starts this file with the number of the system call the thread is blocked in. The
    // space added to the number ends it, so a call whose number merely begins with the same digits
    // does not match.
    const QString path = QStringLiteral("/proc/self/task/%1/syscall").arg(thread);
    const QByteArray futex = QByteArray::number(SYS_futex) + ' ';
    // The file is opened anew in each round because its content is a snapshot: a thread that is
    // still running has no call number to show. After ten seconds the answer is no, so a save that
    // never waits fails the test instead of hanging it.
    for (const QDeadlineTimer deadline(10'000); !deadline.hasExpired();) {
        QFile call(path);
        if (call.open(QIODevice::ReadOnly) && call.readAll().startsWith(futex))
            return true;
        std::this_thread::yield();
    }
    return false;
}

// For saves that nothing should stop: it answers yes to every question.
const auto kAlwaysCommit = [] { return true; };

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

void setMode(const QString& path, mode_t mode)
{
    // A failed assertion in this helper leaves the helper alone. The test is marked as failed but
    // runs on with the old mode.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QStringList hiddenTemporaries(const QString& folder)
{
    // Names that begin with a dot count as hidden, so without QDir::Hidden the pattern would match
    // nothing. A folder that does not exist gives an empty list, not an error.
    return QDir(folder).entryList(
        { QStringLiteral(".wendroft-*") }, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// Writes "theirs\n" over a file of that size in place and sets its times back, as a careless
// tool may: its status-change time alone moves. The clock first leaves the tick of the file's last
// change, so that the change is told on a kernel with coarse file times too.
void rewriteKeepingSizeAndTime(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat before
    {
    };
    ASSERT_EQ(::stat(native.constData(), &before), 0);
    // Seconds are compared first and nanoseconds within the same second. For a last change at
    // 10.004 s the loop ends at the first tick later than that, so the write below gets a
    // status-change time that differs from the one in `before`.
    for (const QDeadlineTimer deadline(10'000); !deadline.hasExpired();) {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > before.st_ctim.tv_sec
            || (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec))
            break;
        std::this_thread::yield();
    }
    // Opened without O_TRUNC and written at offset 0, so the file keeps its inode and, being 7
    // bytes long already, its size.
    const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "theirs\n", 7, 0), 7);
    // The order is fixed by futimens: access time first, modification time second. The
    // status-change time cannot be set this way; the kernel moves it with this very call.
    const timespec times[2] = { before.st_atim, before.st_mtim };
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after
    {
    };
    // These checks make sure that neither the size nor the modification time moved, so a test that
    // sees a change afterwards cannot owe it to them.
    ASSERT_EQ(::stat(native.constData(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

class MarkdownFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return home.path(name); }

    // Returns null when reading fails, after recording the failure: a function with a return value
    // cannot use the ASSERT macros. Callers therefore assert the pointer before they use it.
    std::shared_ptr<MarkdownFile> readFile(const QString& name)
    {
        auto file = MarkdownFile::read(path(name));
        EXPECT_TRUE(file) << (file ? std::string() : file.error().toString().toStdString());
        return file ? *file : nullptr;
    }

    // The backup folder of a file: 16 hex digits of the digest of its resolved path.
    QString backupFolder(const QString& resolvedPath) const
    {
        // Worked out here apart from the code under test, so a change of the folder layout is
        // noticed. The path has to be the resolved one: for a document opened through a link, it
        // is the path of the file the link points to.
        const QByteArray digest
            = QCryptographicHash::hash(resolvedPath.toUtf8(), QCryptographicHash::Sha256);
        return home.programData() + QStringLiteral("/Backups/") + hex(digest.first(8));
    }

    QStringList backups(const QString& resolvedPath) const
    {
        // Backup names start with a time padded to a fixed width, so the order by name is the
        // order by age and the first entry is the oldest. Hidden files are listed as well, which
        // makes a leftover temporary count. Without a folder the list is empty.
        return QDir(backupFolder(resolvedPath))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Built anew for each test, as the test framework makes one fixture object per test, so no
    // files pass from one test to the next.
    ScratchHome home;
};

// Reading and outside changes

TEST_F(MarkdownFileTest, ReadKeepsDigestStampAndDecodedTextAsVersionAndSource)
{
    const QByteArray bytes
        = testing::fixture(QStringLiteral("encodings/Windows1252GermanCrlf/input.md"));
    writeBytes(path(QStringLiteral("notes.md")), bytes);
    const auto file = readFile(QStringLiteral("notes.md"));
    ASSERT_TRUE(file);
    const auto version = file->version();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->digest, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path(QStringLiteral("notes.md"))).constData(), &st);
    EXPECT_EQ(version->stamp.identity.inode, quint64(st.st_ino));
    EXPECT_EQ(version->stamp.identity.device, quint64(st.st_dev));
    // The stamp counts bytes on disk, carriage returns included, not the characters of the decoded
    // text.
    EXPECT_EQ(version->stamp.size, bytes.size());
    ASSERT_TRUE(version->decoded);
    EXPECT_EQ(version->decoded->format.encoding, "windows-1252");
    EXPECT_EQ(version->decoded->format.lineEnding, LineEnding::Crlf);
    EXPECT_EQ(file->source(), version->decoded);
}

TEST_F(MarkdownFileTest, ReadRefusesWhatIsNotAReadableTextFile)
{
    QDir().mkpath(path(QStringLiteral("folder.md")));
    // The length is given because the bytes contain a zero, at which the array would otherwise end
    // after two bytes. They are a little-endian byte order mark followed by 0xD800, a high
    // surrogate without its partner, which is not valid UTF-16.
    writeBytes(path(QStringLiteral("bad-utf16.md")), QByteArray("\xFF\xFE\x00\xD8", 4));
    const QString cases[] = { QStringLiteral("folder.md"), QStringLiteral("missing.md"),
        QStringLiteral("bad-utf16.md") };
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const auto file = MarkdownFile::read(path(name));
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().kind, ErrorKind::Unreadable);
        EXPECT_EQ(file.error().arguments(), QStringList { name });
    }
}

// Each case opens a fresh file, acts on it from outside and asks what changed. Equal bytes in the
// same file are no change even if the times moved, while another file under the same name is one
// even if its bytes are equal.
TEST_F(MarkdownFileTest, OutsideChangesAreClassifiedByDigestAndIdentity)
{
    struct Change
    {
        const char* name;
        std::function<void(const QString& path)> act;
        Kind expected;
        QString textOnDisk;
    };
    const Change changes[] = {
        { "UntouchedFile", [](const QString&) {}, Kind::None, {} },
        { "TouchedWithSameBytes",
            [](const QString& p) {
                // The modification time is set to a fixed moment far from the present one, so the
                // stamp is sure to differ and the digest has to settle that nothing changed.
                const timespec times[2] = { { 0, UTIME_NOW }, { 1000000000, 0 } };
                ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), times, 0);
            },
            Kind::None, {} },
        { "EditedInPlace", [](const QString& p) { writeBytes(p, "edited\n"); }, Kind::Modified,
            QStringLiteral("edited\n") },
        { "ReplacedByRenameWithSameBytes",
            [](const QString& p) {
                // The rename puts a new inode under the old name. Its text is the same, so the
                // identity alone makes this a modification.
                writeBytes(p + QStringLiteral(".new"), "original\n");
                ::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(),
                    QFile::encodeName(p).constData());
            },
            Kind::Modified, QStringLiteral("original\n") },
        { "Deleted", [](const QString& p) { QFile::remove(p); }, Kind::Deleted, {} },
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QString file = path(QLatin1StringView(c.name) + QStringLiteral(".md"));
        writeBytes(file, "original\n");
        const auto opened = MarkdownFile::read(file);
        ASSERT_TRUE(opened);
        c.act(file);
        const MarkdownFile::ExternalChange change = (*opened)->checkExternalChange();
        EXPECT_EQ(change.kind, c.expected);
        if (c.expected == Kind::Modified) {
            ASSERT_TRUE(change.version && change.version->decoded);
            EXPECT_EQ(change.version->decoded->text, c.textOnDisk);
            // Reported only: the file object still holds the version it read.
            EXPECT_FALSE((*opened)->matches(*change.version));
            (*opened)->adopt(*change.version);
            // After adopting, the version on disk is the one compared with, so the same file is no
            // longer a change.
            EXPECT_EQ((*opened)->checkExternalChange().kind, Kind::None);
        }
    }

    // Without a version there is nothing that could have been deleted, so a missing file counts as
    // no change here.
    const MarkdownFile neverSaved(path(QStringLiteral("new.md")), std::nullopt, std::nullopt);
    EXPECT_EQ(neverSaved.checkExternalChange().kind, Kind::None);
}

TEST_F(MarkdownFileTest, RetargetedLinkIsComparedByTheFileItNowPointsTo)
{
    writeBytes(path(QStringLiteral("a.md")), "first\n");
    writeBytes(path(QStringLiteral("b.md")), "second\n");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("a.md")), path(QStringLiteral("link.md"))));
    const auto file = readFile(QStringLiteral("link.md"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->destination(), path(QStringLiteral("a.md")));

    // The link is made again under the same name but to the other file. The document keeps the
    // path it was opened by, and the check follows that path afresh instead of looking at a.md,
    // which has not changed.
    QFile::remove(path(QStringLiteral("link.md")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("b.md")), path(QStringLiteral("link.md"))));
    const auto change = file->checkExternalChange();
    ASSERT_EQ(change.kind, Kind::Modified);
    EXPECT_EQ(change.version->decoded->text, QStringLiteral("second\n"));

    // A save would write to b.md, which the document never saw: refused, and b.md is kept.
    const auto saved = file->save(QStringLiteral("mine\n"), kAlwaysCommit);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::Conflict);
    EXPECT_EQ(saved.error().change.kind, Kind::Modified);
    EXPECT_EQ(readBytes(path(QStringLiteral("b.md"))), "second\n");
}

// Two levels of result are told apart: a path with nothing there is a success that holds no stamp,
// while a link or a folder is an error. Reading the contents does follow the link.
TEST_F(MarkdownFileTest, StampDoesNotFollowLinksAndNamesOnlyRegularFiles)
{
    writeBytes(path(QStringLiteral("a.md")), "text\n");
    QFile::link(path(QStringLiteral("a.md")), path(QStringLiteral("link.md")));
    QDir().mkpath(path(QStringLiteral("folder")));

    // The first path does not exist and the second runs through a regular file. The system gives
    // different errors for them, yet both mean that no file is there.
    EXPECT_FALSE(MarkdownFile::stamp(path(QStringLiteral("missing.md"))).value());
    EXPECT_FALSE(MarkdownFile::stamp(path(QStringLiteral("a.md/below"))).value());
    EXPECT_TRUE(MarkdownFile::stamp(path(QStringLiteral("a.md"))).value());
    for (const QString& name : { QStringLiteral("link.md"), QStringLiteral("folder") }) {
        const auto stamp = MarkdownFile::stamp(path(name));
        ASSERT_FALSE(stamp);
        EXPECT_EQ(stamp.error().kind, ErrorKind::Unreadable);
    }
    const auto throughLink = MarkdownFile::readContents(path(QStringLiteral("link.md")));
    ASSERT_TRUE(throughLink && *throughLink);
    EXPECT_EQ((*throughLink)->data, "text\n");
}

TEST_F(MarkdownFileTest, SameLocationFollowsLinksAndHardLinks)
{
    writeBytes(path(QStringLiteral("a.md")), "text\n");
    QFile::link(path(QStringLiteral("a.md")), path(QStringLiteral("soft.md")));
    ::link(QFile::encodeName(path(QStringLiteral("a.md"))).constData(),
        QFile::encodeName(path(QStringLiteral("hard.md"))).constData());
    writeBytes(path(QStringLiteral("other.md")), "text\n");
    struct Pair
    {
        const char* second;
        bool same;
    };
    // The folder `sub` does not exist, so the system could not open `sub/../a.md`. It matches
    // because the paths are equal once `..` is taken out, whereas the hard link has a different
    // path and matches by being the same file.
    const Pair pairs[] = {
        { "soft.md", true },
        { "hard.md", true },
        { "sub/../a.md", true },
        { "other.md", false },
        { "missing.md", false },
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.second);
        EXPECT_EQ(MarkdownFile::sameLocation(
                      path(QStringLiteral("a.md")), path(QLatin1StringView(p.second))),
            p.same);
    }
    // Neither path leads to a file that could be compared, so the equal paths have to be enough.
    EXPECT_TRUE(MarkdownFile::sameLocation(
        path(QStringLiteral("gone.md")), path(QStringLiteral("gone.md"))));
}

TEST_F(MarkdownFileTest, FileChangingWhileItIsReadIsReportedUnavailable)
{
    const QString file = path(QStringLiteral("busy.md"));
    // 4 MiB, of which the writer keeps changing one byte in the middle, at 2 MiB. The size gives a
    // read enough work for a write to fall into it.
    writeBytes(file, QByteArray(4 << 20, 'a'));
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY);
        for (char c = 'b'; !stop; c = c == 'b' ? 'c' : 'b') {
            ::pwrite(fd, &c, 1, 2 << 20);
            ::usleep(500); // another program's pace of writing, not a wait for the reader
        }
        ::close(fd);
    });
    bool caught = false;
    // Whether a write falls within a read is a matter of chance, and a read that is not disturbed
    // simply succeeds. One hit among up to 400 reads is enough.
    for (int attempt = 0; attempt < 400 && !caught; ++attempt) {
        const auto contents = MarkdownFile::readContents(file);
        caught = !contents && contents.error().kind == ErrorKind::Conflict
            && contents.error().change.kind == Kind::Unavailable;
    }
    // The flag has to be set before the join, or the writer would never end. No assertion that
    // leaves the test stands between the start of the thread and its join, since destroying a
    // thread that was not joined ends the program.
    stop = true;
    writer.join();
    EXPECT_TRUE(caught);
}

// Saving

TEST_F(MarkdownFileTest, SavingTheBytesAlreadyOnDiskWritesNothing)
{
    // Plain UTF-8 is encoded as it is written; other formats are encoded whole first.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = { { "crlf.md", "a\r\nb\r\n" }, { "plain.md", "a\nb\n" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QLatin1StringView(c.name));
        writeBytes(target, c.bytes);
        const auto file = readFile(QLatin1StringView(c.name));
        ASSERT_TRUE(file);
        const auto before = MarkdownFile::stamp(target).value();
        const auto saved = file->save(QStringLiteral("a\nb\n"), kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        // The result has two layers: the outer one tells whether the save succeeded, the inner one
        // whether it wrote anything. Here it succeeds and is false.
        EXPECT_FALSE(*saved);
        // A replaced or rewritten file would have another identity or other times, so an equal
        // stamp shows that the file was left alone.
        EXPECT_EQ(MarkdownFile::stamp(target).value(), before);
        EXPECT_FALSE(QFileInfo::exists(home.programData() + QStringLiteral("/Backups")));
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
        EXPECT_FALSE(file->source());
    }
}

// A long text goes to disk in pieces: what lands there is its UTF-8 whole, a surrogate pair that
// meets a piece's end included, and the version's digest is the one a fresh read finds.
TEST_F(MarkdownFileTest, ALongTextIsWrittenAsItsUtf8WholeAndItsVersionMatchesTheDisk)
{
    // With pieces of 65536 code units, the second case puts 65535 letters first, so the high
    // surrogate is the last unit of one piece and the low one the first of the next. Encoding each
    // piece by itself would turn both halves into replacement characters.
    constexpr qsizetype kPiece = 64 * 1024;
    const QString pair = QStringLiteral("\U0001F600");
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        { "several pieces", QString(3 * kPiece + 17, u'x') },
        { "pair at a piece's end", QString(kPiece - 1, u'a') + pair + QStringLiteral("\nend\n") },
        { "pairs all along", pair.repeated(kPiece) },
        { "empty", QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QLatin1StringView(c.name) + QStringLiteral(".md"));
        writeBytes(target, "old\n");
        const auto file = MarkdownFile::read(target);
        ASSERT_TRUE(file);
        const auto saved = (*file)->save(c.text, kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        EXPECT_TRUE(*saved);
        const QByteArray onDisk = readBytes(target);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print both arrays, which take
        // 262144 bytes each in the case made of pairs.
        EXPECT_TRUE(onDisk == c.text.toUtf8());
        const std::optional<MarkdownFile::Version> version = (*file)->version();
        ASSERT_TRUE(version);
        EXPECT_EQ(hex(version->digest),
            hex(QCryptographicHash::hash(onDisk, QCryptographicHash::Sha256)));
        EXPECT_EQ((*file)->checkExternalChange().kind, Kind::None);
        EXPECT_EQ(backups(target).size(), 1);
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
    }
}

// A text handed over in pieces is written as the same text joined would be, in every format: a
// plain UTF-8 file takes the pieces as they come, anything else gets them joined.
TEST_F(MarkdownFileTest, ATextInPiecesIsWrittenAsTheSameTextWhole)
{
    const QString face = QStringLiteral("\U0001F600");
    // The last two blocks share one character: its high surrogate ends the third and its low
    // surrogate starts the fourth. The second block alone is longer than 65536 characters.
    const QStringList blocks { QStringLiteral("# Title\n\n"), QString(70000, u'w'),
        QStringLiteral("\nsplit ") + face.front(), face.back() + QStringLiteral(" pair\n") };
    struct Case
    {
        const char* name;
        QByteArray before;
        QStringList pieces;
    };
    // The cases vary the file's format, the character that needs special care and how late it
    // comes. In the two with 140000 characters in front, more than two pieces of 65536 come before
    // it, so a save that writes as it goes would meet it with part of the text already out.
    const Case cases[] = {
        { "plain", "old\n", blocks },
        { "crlf", "old\r\nlines\r\n", blocks },
        { "mark", "\xEF\xBB\xBFold\n", blocks },
        { "latin1", "caf\xE9\n", { QStringLiteral("caf\u00e9\n"), QStringLiteral("more\n") } },
        { "a carriage return", "old\n", { QStringLiteral("one\r"), QStringLiteral("two\n") } },
        { "a carriage return far in", "old\n",
            { QString(1000, u'c'), QString(77, u'r') + u'\r' + QString(50, u'c') } },
        { "a NUL far in", "old\n", { QString(1000, u'n') + QChar(0) + QString(50, u'n') } },
        { "a carriage return after pieces written", "old\n",
            { QString(140000, u'c'), QStringLiteral("r\r") } },
        { "a lone surrogate after pieces written", "old\n",
            { QString(140000, u's'), QString(QChar(0xDC00)) + u'x' } },
        { "unchanged", "same\n", { QStringLiteral("sa"), QStringLiteral("me\n") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString joined = c.pieces.join(QString());
        const QString inPieces = QLatin1StringView(c.name) + QStringLiteral(" pieces.md");
        const QString whole = QLatin1StringView(c.name) + QStringLiteral(" whole.md");
        // Both files start from the same bytes but have names of their own, so their backups go to
        // different folders and can be counted separately.
        writeBytes(path(inPieces), c.before);
        writeBytes(path(whole), c.before);
        const auto file = readFile(inPieces);
        const auto twin = readFile(whole);
        ASSERT_TRUE(file && twin);
        // Both let go of their text, which puts them in the same state, so the decoded versions
        // compared at the end can differ only through the way the text was handed over.
        file->releaseText();
        twin->releaseText();
        const TextPieces text = test::piecesOf(c.pieces);

        const auto saved = file->save(text, kAlwaysCommit);
        const auto expected = twin->save(joined, kAlwaysCommit);
        ASSERT_TRUE(saved && expected) << (saved ? "" : saved.error().toString().toStdString());
        // For the unchanged case `sa` and `me\n` join to the bytes on disk, so both results have
        // to be false and both files stay without a backup.
        EXPECT_EQ(*saved, *expected);
        EXPECT_EQ(readBytes(path(inPieces)), readBytes(path(whole)));
        EXPECT_EQ(backups(path(inPieces)).size(), backups(path(whole)).size());
        EXPECT_EQ(file->checkExternalChange().kind, Kind::None);
        EXPECT_EQ(file->version()->digest, twin->version()->digest);
        EXPECT_EQ(file->version()->decoded, twin->version()->decoded);
    }
    EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
}

TEST_F(MarkdownFileTest, FirstSaveCreatesTheFileWithoutBackupOrLeftovers)
{
    const QString target = path(QStringLiteral("sub/dir/new.md"));
    // Neither the file nor its folders exist, and the missing version says that none is expected.
    // The save makes `sub/dir` on its way.
    MarkdownFile file(target, std::nullopt, std::nullopt);
    const auto saved = file.save(QStringLiteral("# New\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    EXPECT_TRUE(*saved);
    EXPECT_EQ(readBytes(target), "# New\n");
    EXPECT_EQ(modeOf(target), FileSystem::newFileMode());
    EXPECT_TRUE(hiddenTemporaries(FileSystem::folderOf(target)).isEmpty());
    // There are no earlier bytes to keep, so not even the folder for backups may appear.
    EXPECT_FALSE(QFileInfo::exists(home.programData() + QStringLiteral("/Backups")));
    ASSERT_TRUE(file.version());
    EXPECT_EQ(file.checkExternalChange().kind, Kind::None);
}

// A long document is not kept twice after a save: the version holds the very text written, and
// its digest is the one a later read of the same bytes finds.
TEST_F(MarkdownFileTest, TheVersionAfterASaveSharesTheTextItWasWrittenFrom)
{
    writeBytes(path(QStringLiteral("kept.md")), "before\r\n");
    const auto file = readFile(QStringLiteral("kept.md"));
    ASSERT_TRUE(file);
    const QString text = QStringLiteral("after\nand more\n");
    const auto saved = file->save(text, kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    EXPECT_TRUE(*saved);
    EXPECT_EQ(readBytes(path(QStringLiteral("kept.md"))), "after\r\nand more\r\n");
    const std::optional<MarkdownFile::Version> version = file->version();
    ASSERT_TRUE(version && version->decoded);
    // The addresses are compared, not the characters: copies of a QString share one buffer until
    // one of them is changed, so equal addresses prove that no second copy was made. The carriage
    // returns exist in the written bytes alone.
    EXPECT_EQ(version->decoded->text.constData(), text.constData());
    EXPECT_EQ(file->checkExternalChange().kind, Kind::None);
    const auto read = MarkdownFile::readContents(path(QStringLiteral("kept.md")));
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->digest, version->digest);
}

// Once the editor holds the text, the file keeps digests and formats: changes on disk are still
// told, and saves still write the file's own line endings.
TEST_F(MarkdownFileTest, AFileThatReleasedItsTextStillTellsChangesOnDiskAndWritesItsFormat)
{
    writeBytes(path(QStringLiteral("theirs.md")), "one\r\ntwo\r\n");
    const auto edited = readFile(QStringLiteral("theirs.md"));
    ASSERT_TRUE(edited);
    // After this the text is empty while the format and the digest remain. The checks below rest
    // on the digest for finding the change and on the format for writing CRLF.
    edited->releaseText();
    ASSERT_TRUE(edited->version() && edited->version()->decoded);
    EXPECT_TRUE(edited->version()->decoded->text.isEmpty());
    EXPECT_EQ(edited->version()->decoded->format.lineEnding, LineEnding::Crlf);
    EXPECT_TRUE(edited->source() && edited->source()->text.isEmpty());
    writeBytes(path(QStringLiteral("theirs.md")), "theirs\r\n");
    const MarkdownFile::ExternalChange change = edited->checkExternalChange();
    EXPECT_EQ(change.kind, Kind::Modified);
    ASSERT_TRUE(change.version && change.version->decoded);
    // The version that comes with a change was read from disk just now, so it has its text
    // although the document's own version has none.
    EXPECT_EQ(change.version->decoded->text, QStringLiteral("theirs\n"));
    const auto refused = edited->save(QStringLiteral("mine\n"), kAlwaysCommit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Conflict);
    EXPECT_EQ(readBytes(path(QStringLiteral("theirs.md"))), "theirs\r\n");

    struct Case
    {
        const char* name;
        QByteArray before;
        QString edited;
        QByteArray after;
        bool keepsText; // mixed endings are put back from the text they were read with
    };
    // In the second case `a` and `c` keep their CRLF, `b` keeps its LF and the new line `d` gets
    // CRLF. The format alone could not say which line had which ending, so releasing the text
    // leaves it in place there.
    const Case cases[] = {
        { "crlf.md", "one\r\ntwo\r\n", QStringLiteral("one\ntwo\nthree\n"),
            "one\r\ntwo\r\nthree\r\n", false },
        { "mixed.md", "a\r\nb\nc\r\n", QStringLiteral("a\nb\nc\nd\n"), "a\r\nb\nc\r\nd\r\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path(QLatin1StringView(c.name)), c.before);
        const auto file = readFile(QLatin1StringView(c.name));
        ASSERT_TRUE(file);
        file->releaseText();
        EXPECT_EQ(file->version()->decoded->text.isEmpty(), !c.keepsText);
        const auto saved = file->save(c.edited, kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        EXPECT_TRUE(*saved);
        EXPECT_EQ(readBytes(path(QLatin1StringView(c.name))), c.after);
        EXPECT_EQ(file->version()->decoded->text.isEmpty(), !c.keepsText);
        EXPECT_EQ(file->checkExternalChange().kind, Kind::None);
        // The second save starts from the version the first one made, not from a read. The earlier
        // lines have to keep their endings through that step too.
        const auto again = file->save(c.edited + QStringLiteral("e\n"), kAlwaysCommit);
        ASSERT_TRUE(again) << again.error().toString().toStdString();
        EXPECT_TRUE(readBytes(path(QLatin1StringView(c.name))).startsWith(c.after));
    }
}

TEST_F(MarkdownFileTest, EditedFixturesAreWrittenInTheirOwnEncodingAndLineEndings)
{
    const QStringList cases
        = QDir(qEnvironmentVariable("WENDROFT_TEST_DATA") + QStringLiteral("/Document/encodings"))
              .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // An empty list would let the loop below pass without having checked a single encoding.
    ASSERT_FALSE(cases.isEmpty());
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray original
            = testing::fixture(QStringLiteral("encodings/") + name + QStringLiteral("/input.md"));
        writeBytes(path(name + QStringLiteral(".md")), original);
        const auto file = readFile(name + QStringLiteral(".md"));
        ASSERT_TRUE(file);
        // A copy, because the file object replaces its version in the saves below.
        const DecodedText before = *file->version()->decoded;
        const auto unchanged = file->save(before.text, kAlwaysCommit);
        ASSERT_TRUE(unchanged);
        EXPECT_FALSE(*unchanged);

        const auto saved
            = file->save(before.text + QStringLiteral("\nadded line\n"), kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        EXPECT_TRUE(*saved);
        const QByteArray written = readBytes(path(name + QStringLiteral(".md")));
        // The text was added at the end, so everything before it has to come out byte for byte as
        // it went in, a byte order mark or mixed line endings included.
        EXPECT_TRUE(written.startsWith(original));
        const auto reread = TextCodec::decode(written);
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->format, before.format);
        EXPECT_EQ(file->version()->decoded, reread);
        // The first save wrote nothing and made no backup, so entry 0 comes from the second one.
        // Were the list empty, value(0) would give an empty name and the comparison would fail
        // without a crash.
        EXPECT_EQ(readBytes(backupFolder(path(name + QStringLiteral(".md"))) + u'/'
                      + backups(path(name + QStringLiteral(".md"))).value(0)),
            original);
    }
}

// Each save backs up the bytes it is about to replace, so save 1 keeps version 0 and save 6 keeps
// version 5. Of these six the five newest stay, versions 1 to 5, and the stray entry has to go as
// well.
TEST_F(MarkdownFileTest, BackupsHoldThePreviousBytesAndOnlyTheNewestFiveByTheTimeInTheirNames)
{
    const QString target = path(QStringLiteral("kept.md"));
    writeBytes(target, "version 0\n");
    const auto file = readFile(QStringLiteral("kept.md"));
    ASSERT_TRUE(file);
    for (int i = 1; i <= 6; ++i) {
        const auto saved = file->save(QStringLiteral("version %1\n").arg(i), kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        // A stray entry without a time in its name goes before every real backup.
        if (i == 1)
            writeBytes(backupFolder(target) + QStringLiteral("/stray"), "junk");
    }
    const QStringList names = backups(target);
    ASSERT_EQ(names.size(), 5);
    // Seconds padded to 13 digits, a full stop, microseconds, a UUID in capitals and the
    // document's name. The fixed width in front is what lets the order of the names stand for the
    // order in time.
    const QRegularExpression shape(
        QStringLiteral("^\\d{13}\\.\\d{6}-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-kept\\.md$"));
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_TRUE(shape.match(names[i]).hasMatch());
        // Name i holds version i + 1, since version 0 was pruned: the first name left belongs to
        // version 1, the last to version 5.
        EXPECT_EQ(readBytes(backupFolder(target) + u'/' + names[i]),
            QStringLiteral("version %1\n").arg(i + 1).toUtf8());
    }
    EXPECT_EQ(modeOf(home.programData() + QStringLiteral("/Backups")), 0700u);
    EXPECT_EQ(modeOf(backupFolder(target)), 0700u);
    EXPECT_EQ(modeOf(backupFolder(target) + u'/' + names[0]), 0600u);
}

TEST_F(MarkdownFileTest, BackupNameTooLongForTheFileSystemIsShortenedKeepingTheExtension)
{
    // 230 bytes of name: with the time and UUID in front, a backup name would need 288.
    const QString name = QString(113, QChar(0x00E9)) + QStringLiteral("long.md");
    writeBytes(path(name), "before\n");
    const auto file = readFile(name);
    ASSERT_TRUE(file);
    const auto saved = file->save(QStringLiteral("after\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    const QStringList names = backups(path(name));
    ASSERT_EQ(names.size(), 1);
    // The time and UUID with their separators take 13 + 1 + 6 + 1 + 36 + 1 = 58 bytes, which
    // leaves 197 of the 255 for the shortened name and its extension.
    EXPECT_LE(names[0].toUtf8().size(), 255);
    // The character before the extension takes two bytes in UTF-8. Finding it whole shows that the
    // cut fell between characters, and that it took the end of the stem, `long`, while the
    // extension stayed.
    EXPECT_TRUE(names[0].endsWith(QString(QChar(0x00E9)) + QStringLiteral(".md")));
    EXPECT_EQ(readBytes(backupFolder(path(name)) + u'/' + names[0]), "before\n");
}

TEST_F(MarkdownFileTest, BackupNamesUseAFullStopWhateverTheLocale)
{
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Kept as a copy, since a later call of setlocale may overwrite the string it returned. Both
    // Qt's default locale and the C library's are changed, as either could put a comma into a
    // formatted number. If the German C locale is not installed, the call changes nothing and Qt's
    // alone is tested.
    const QByteArray numeric = ::setlocale(LC_NUMERIC, nullptr);
    ::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    writeBytes(path(QStringLiteral("de.md")), "a\n");
    const auto file = readFile(QStringLiteral("de.md"));
    const auto saved = file->save(QStringLiteral("b\n"), kAlwaysCommit);
    ::setlocale(LC_NUMERIC, numeric.constData());
    // Both locales are back before the first assertion, so a failure here does not carry German
    // numbers into later tests.
    QLocale::setDefault(previous);
    ASSERT_TRUE(saved);
    const QStringList names = backups(path(QStringLiteral("de.md")));
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{13}\\.\\d{6}-")).match(names[0]).hasMatch());
}

TEST_F(MarkdownFileTest, SaveKeepsTheFilesPermissionsAndItsTemporaryIsNeverMoreOpen)
{
    // 0664 has a write bit for the group that the common umask 022 would take away, so a new file
    // keeps it only if its mode is set explicitly. 0600 is the case where a temporary with the
    // default mode would show the text to others.
    for (const mode_t mode : { mode_t(0600), mode_t(0640), mode_t(0664) }) {
        SCOPED_TRACE(mode);
        const QString target = path(QStringLiteral("mode-%1.md").arg(mode, 0, 8));
        writeBytes(target, "old\n");
        setMode(target, mode);
        const auto file = MarkdownFile::read(target);
        ASSERT_TRUE(file);
        // Counts the questions so that the modes are read at one known moment of the save.
        int asked = 0;
        QList<mode_t> temporaryModes;
        const auto saved = (*file)->save(QStringLiteral("new\n"), [&] {
            // The second question comes when the temporary is complete.
            if (++asked == 2) {
                for (const QString& name : hiddenTemporaries(home.path()))
                    temporaryModes.append(modeOf(home.path(name)));
            }
            return true;
        });
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        EXPECT_EQ(modeOf(target), mode);
        // One entry with exactly the document's mode: this also proves that a temporary existed
        // when the question came, since an empty list would fail.
        EXPECT_EQ(temporaryModes, QList<mode_t> { mode });
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
    }
}

TEST_F(MarkdownFileTest, SaveThroughALinkReplacesTheFileItPointsToAndKeepsTheLink)
{
    QDir().mkpath(path(QStringLiteral("real")));
    writeBytes(path(QStringLiteral("real/doc.md")), "old\n");
    QFile::link(path(QStringLiteral("real/doc.md")), path(QStringLiteral("link.md")));
    const auto file = readFile(QStringLiteral("link.md"));
    ASSERT_TRUE(file);
    const auto saved = file->save(QStringLiteral("new\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    // A rename onto the path as it was opened would have put a regular file in the link's place.
    // The save has to go to the resolved path.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.md"))).isSymLink());
    EXPECT_EQ(readBytes(path(QStringLiteral("real/doc.md"))), "new\n");
    // The backup folder is found by the path of the real file, so a document opened by its link
    // and by its own name shares one set of backups.
    EXPECT_EQ(backups(path(QStringLiteral("real/doc.md"))).size(), 1);
}

// Runs each kind of outside change at two moments, before the save begins and after the temporary
// is complete. Either way the save is refused, reports what it found and leaves both the disk and
// the held version as they were.
TEST_F(MarkdownFileTest, ChangesOnDiskSinceTheLastVersionStopTheSaveAndChangeNothing)
{
    struct Outside
    {
        const char* name;
        std::function<void(const QString& path)> act;
        int questionItHappensAfter; // 0: before saving; 2: after the temporary was written
        Kind expected;
    };
    const Outside cases[] = {
        { "EditedBefore", [](const QString& p) { writeBytes(p, "theirs\n"); }, 0, Kind::Modified },
        { "DeletedBefore", [](const QString& p) { QFile::remove(p); }, 0, Kind::Deleted },
        { "EditedWhileStaged", [](const QString& p) { writeBytes(p, "theirs\n"); }, 2,
            Kind::Modified },
        { "DeletedWhileStaged", [](const QString& p) { QFile::remove(p); }, 2, Kind::Deleted },
        // The same file, size and modification time: only the status-change time tells.
        { "EditedInPlaceKeepingSizeAndTimeBefore", rewriteKeepingSizeAndTime, 0, Kind::Modified },
        { "EditedInPlaceKeepingSizeAndTimeWhileStaged", rewriteKeepingSizeAndTime, 2,
            Kind::Modified },
    };
    for (const Outside& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(QLatin1StringView(c.name) + QStringLiteral(".md"));
        // As long as theirs, so that an edit in place keeps the size.
        writeBytes(target, "ours..\n");
        const auto file = MarkdownFile::read(target);
        ASSERT_TRUE(file);
        // Kept to show at the end that a refused save did not take over the version on disk. If it
        // did, the next save would overwrite the other program's text without a word.
        const auto version = (*file)->version();
        if (c.questionItHappensAfter == 0)
            c.act(target);
        int asked = 0;
        const auto saved = (*file)->save(QStringLiteral("mine\n"), [&] {
            // The count is raised before it is compared, so its first value is 1. A case with 0
            // never matches here, having acted already before the save.
            if (++asked == c.questionItHappensAfter)
                c.act(target);
            return true;
        });
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ErrorKind::Conflict);
        EXPECT_EQ(saved.error().localizationKey(), QStringLiteral("banner.externalChange"));
        EXPECT_EQ(saved.error().change.kind, c.expected);
        if (c.expected == Kind::Modified) {
            EXPECT_EQ(saved.error().change.version->decoded->text, QStringLiteral("theirs\n"));
            EXPECT_EQ(readBytes(target), "theirs\n");
        } else {
            // A deleted document is not created again by the refused save, although its temporary
            // may have been complete.
            EXPECT_FALSE(QFileInfo::exists(target));
        }
        EXPECT_EQ((*file)->version(), version);
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
        // An edit found before saving is not backed up; one found later keeps the backup made.
        EXPECT_EQ(backups(target).size(), c.questionItHappensAfter == 0 ? 0 : 1);
    }
}

// A file object without a version expects nothing at its path, so any file found there is a
// conflict, reported as modified together with its text.
TEST_F(MarkdownFileTest, FileCreatedByAnotherProgramBeforeTheFirstSaveIsNotOverwritten)
{
    for (const int after : { 0, 2 }) {
        SCOPED_TRACE(after);
        const QString target = path(QStringLiteral("race-%1.md").arg(after));
        MarkdownFile file(target, std::nullopt, std::nullopt);
        if (after == 0)
            writeBytes(target, "theirs\n");
        int asked = 0;
        // With 2, the file appears when the temporary is complete. A plain rename would replace it
        // silently, so the last step has to notice that the path is taken.
        const auto saved = file.save(QStringLiteral("mine\n"), [&] {
            if (++asked == after)
                writeBytes(target, "theirs\n");
            return true;
        });
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ErrorKind::Conflict);
        ASSERT_EQ(saved.error().change.kind, Kind::Modified);
        EXPECT_EQ(saved.error().change.version->decoded->text, QStringLiteral("theirs\n"));
        EXPECT_EQ(readBytes(target), "theirs\n");
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
    }
}

TEST_F(MarkdownFileTest, WithdrawnSaveIsCancelledAndChangesNothing)
{
    for (const int withdrawnAt : { 1, 2 }) {
        SCOPED_TRACE(withdrawnAt);
        const QString target = path(QStringLiteral("withdrawn-%1.md").arg(withdrawnAt));
        writeBytes(target, "old\n");
        const auto file = MarkdownFile::read(target);
        ASSERT_TRUE(file);
        int asked = 0;
        // For 1, the first answer is already no. For 2, the first is yes, as 1 < 2, and the second
        // no, at which point a complete temporary exists and has to be removed.
        const auto saved
            = (*file)->save(QStringLiteral("new\n"), [&] { return ++asked < withdrawnAt; });
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, ErrorKind::Cancelled);
        EXPECT_EQ(readBytes(target), "old\n");
        EXPECT_EQ((*file)->checkExternalChange().kind, Kind::None);
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
    }
}

TEST_F(MarkdownFileTest, OverlappingSavesOfOneFileLetOnlyTheFirstWrite)
{
    writeBytes(path(QStringLiteral("shared.md")), "old\n");
    const auto file = readFile(QStringLiteral("shared.md"));
    ASSERT_TRUE(file);
    // Zero until the second thread runs. It publishes its id before it starts to save, so the
    // callback knows which thread to watch.
    std::atomic<pid_t> secondThread = 0;
    std::expected<bool, MarkdownFile::FileError> second = false;
    std::thread other;
    // The save asks more than once, and the check for a joinable thread keeps the second question
    // from starting another one. Assigning to a thread that is still joinable would end the
    // program.
    const auto first = file->save(QStringLiteral("one\n"), [&] {
        if (!other.joinable()) {
            // The second save starts from the same version and waits for this one to finish.
            other = std::thread([&] {
                secondThread = gettid();
                second = file->save(QStringLiteral("two\n"), kAlwaysCommit);
            });
            while (!secondThread)
                std::this_thread::yield();
            // It has taken the version it starts from once it waits for the lock this save holds.
            EXPECT_TRUE(waitsOnALock(secondThread));
        }
        return true;
    });
    // Joined here and not in the callback: there, this save would wait for the second one while
    // that one waits for this save's lock. After the join `second` can be read without a lock.
    other.join();
    ASSERT_TRUE(first) << first.error().toString().toStdString();
    ASSERT_FALSE(second);
    // The second save started from `old`, but found `one` when its turn came. It is refused just
    // as if another program had written the file.
    EXPECT_EQ(second.error().change.kind, Kind::Modified);
    EXPECT_EQ(second.error().change.version->decoded->text, QStringLiteral("one\n"));
    EXPECT_EQ(readBytes(path(QStringLiteral("shared.md"))), "one\n");
}

TEST_F(MarkdownFileTest, SaveAsWritesTheCopiedFormatAndChecksTheTargetItExpected)
{
    // The é is the single byte 0xE9 and the line ends with CRLF, so the copy can show both the
    // encoding and the line ending being taken over.
    writeBytes(path(QStringLiteral("source.md")), "caf\xE9\r\n");
    const auto source = readFile(QStringLiteral("source.md"));
    ASSERT_TRUE(source);

    // The last argument is the version expected at the target, and without one no file may be
    // there. The second argument is the file whose format is used.
    const auto copy
        = MarkdownFile::saveAsTarget(path(QStringLiteral("copy.md")), source.get(), std::nullopt);
    const auto saved = copy->save(QString::fromUtf8("caf\u00e9 au lait\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    EXPECT_EQ(readBytes(path(QStringLiteral("copy.md"))), "caf\xE9 au lait\r\n");

    writeBytes(path(QStringLiteral("existing.md")), "there\n");
    const auto expected = MarkdownFile::readContents(path(QStringLiteral("existing.md"))).value();
    // The expected version is the one seen before the other program wrote. The save compares the
    // target with it, so the later change is a conflict even though this object never read the
    // file itself.
    const auto over = MarkdownFile::saveAsTarget(
        path(QStringLiteral("existing.md")), nullptr, MarkdownFile::version(*expected));
    writeBytes(path(QStringLiteral("existing.md")), "changed meanwhile\n");
    const auto refused = over->save(QStringLiteral("mine\n"), kAlwaysCommit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::Conflict);
    EXPECT_EQ(readBytes(path(QStringLiteral("existing.md"))), "changed meanwhile\n");
}

TEST_F(MarkdownFileTest, FileReadAsLatin1IsNotTurnedIntoUtf8WithoutConsent)
{
    // Windows-1252 assigns no character to the byte 0x81, while ISO Latin 1 has a character for
    // every byte, so the file is read as the latter. The two é and 0x81 bytes have to survive
    // until the user consents.
    writeBytes(path(QStringLiteral("guess.md")), "\x81\x81\x81 caf\xE9\n");
    const auto file = readFile(QStringLiteral("guess.md"));
    ASSERT_TRUE(file);
    const QString text = file->version()->decoded->text;
    ASSERT_EQ(file->version()->decoded->format.encoding, "ISO-8859-1");

    // U+4E2D has no place in ISO Latin 1, so saving it would mean turning the whole file into
    // UTF-8. Without consent nothing is written.
    const auto refused = file->save(text + QString::fromUtf8("\u4e2d\n"), kAlwaysCommit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::EncodingChange);
    EXPECT_EQ(readBytes(path(QStringLiteral("guess.md"))), "\x81\x81\x81 caf\xE9\n");

    // U+00FC does exist in ISO Latin 1, as the byte 0xFC. The refusal above therefore changed
    // nothing for texts that fit, and the old bytes stay as they were.
    const auto latin1 = file->save(text + QString::fromUtf8("\u00fc\n"), kAlwaysCommit);
    ASSERT_TRUE(latin1) << latin1.error().toString().toStdString();
    EXPECT_EQ(readBytes(path(QStringLiteral("guess.md"))), "\x81\x81\x81 caf\xE9\n\xFC\n");

    const auto allowed = file->save(
        text + QString::fromUtf8("\u4e2d\n"), kAlwaysCommit, MarkdownFile::EncodingChange::Allow);
    ASSERT_TRUE(allowed) << allowed.error().toString().toStdString();
    EXPECT_EQ(readBytes(path(QStringLiteral("guess.md"))),
        (text + QString::fromUtf8("\u4e2d\n")).toUtf8());
}

// Any guessed encoding, not only ISO Latin 1, asks before the file becomes UTF-8; a file read
// with certainty needs no consent, and a guessed wide encoding holds every character anyway.
TEST_F(MarkdownFileTest, OnlyAGuessedEncodingThatCannotHoldTheTextAsksBeforeBecomingUtf8)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool refused;
    };
    // The last case is UTF-16 without a byte order mark, five characters of two bytes each. Its
    // length is given as 10 because every second byte is zero and would end the array early.
    const Case cases[] = {
        { "windows1252.md", "Caf\xE9 cr\xE8me\n", true },
        { "utf8.md", "Caf\xC3\xA9\n", false },
        { "utf16.md", QByteArray("C\0a\0f\0\xE9\0\n\0", 10), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        writeBytes(path(name), c.bytes);
        const auto file = readFile(name);
        ASSERT_TRUE(file);
        const DecodedText read = *file->version()->decoded;
        const auto saved = file->save(read.text + QString::fromUtf8("\u4e2d\n"), kAlwaysCommit);
        EXPECT_EQ(!saved, c.refused);
        if (c.refused) {
            EXPECT_EQ(saved.error().kind, ErrorKind::EncodingChange);
            EXPECT_EQ(readBytes(path(name)), c.bytes);
        } else {
            // The expected bytes come from encoding with the format that was read, so the UTF-16
            // file has to stay UTF-16 and must not turn into UTF-8.
            EXPECT_EQ(readBytes(path(name)),
                TextCodec::encode(
                    read.text + QString::fromUtf8("\u4e2d\n"), read.format, read.text));
            EXPECT_EQ(file->version()->decoded->format.encoding, read.format.encoding);
        }
    }
}

TEST_F(MarkdownFileTest, ReadOnlyFolderFailsTheSaveWithTheSystemsErrorAndKeepsTheFile)
{
    QDir().mkpath(path(QStringLiteral("locked")));
    const QString target = path(QStringLiteral("locked/doc.md"));
    writeBytes(target, "old\n");
    const auto file = MarkdownFile::read(target);
    ASSERT_TRUE(file);
    // Without the write bit on the folder no temporary can be made beside the document, although
    // the document itself could still be written.
    setMode(path(QStringLiteral("locked")), 0555);
    std::expected<bool, MarkdownFile::FileError> saved = false;
    {
        // Modes alone do not stop a process run by root, so the save runs within this object's
        // scope. The result is declared outside to be checked after the scope ends.
        const testing::WithoutPermissionOverride unprivileged;
        saved = (*file)->save(QStringLiteral("new\n"), kAlwaysCommit);
    }
    // Set back before the assertions, since a failing one leaves the test and the locked folder
    // would hinder the removal of the scratch files.
    setMode(path(QStringLiteral("locked")), 0755);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::System);
    EXPECT_EQ(saved.error().cause.code, EACCES);
    EXPECT_EQ(readBytes(target), "old\n");
    EXPECT_EQ(QDir(path(QStringLiteral("locked")))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("doc.md") });
}

TEST_F(MarkdownFileTest, BackupThatCannotBeWrittenFailsTheSaveAndKeepsTheFile)
{
    const QString target = path(QStringLiteral("doc.md"));
    writeBytes(target, "old\n");
    const auto file = MarkdownFile::read(target);
    ASSERT_TRUE(file);
    QDir().mkpath(home.dataHome());
    // The data folder is made and then locked, so the backup folder cannot be created below it.
    // The document's own folder stays writable: what fails here is the backup alone.
    setMode(home.dataHome(), 0555);
    std::expected<bool, MarkdownFile::FileError> saved = false;
    {
        const testing::WithoutPermissionOverride unprivileged;
        saved = (*file)->save(QStringLiteral("new\n"), kAlwaysCommit);
    }
    setMode(home.dataHome(), 0755);
    ASSERT_FALSE(saved);
    // The system's error is the same EACCES as for a locked document folder. The kind is what
    // tells the user that the backup was the obstacle, and the cause is kept beside it.
    EXPECT_EQ(saved.error().kind, ErrorKind::BackupFailed);
    EXPECT_EQ(saved.error().localizationKey(), QStringLiteral("error.backupFailed"));
    EXPECT_EQ(saved.error().arguments().value(0), QStringLiteral("doc.md"));
    EXPECT_EQ(saved.error().cause.code, EACCES);
    EXPECT_EQ(readBytes(target), "old\n");

    UserDefaults defaults(home.path(QStringLiteral("defaults.ini")));
    Localization::setUpForTesting({ &defaults, QStringList { QStringLiteral("de") }, {}, {}, {} });
    const QString message = saved.error().localizedDescription();
    // Set back before `defaults`, whose address was handed over above, goes out of scope, and
    // before the comparison below can fail.
    Localization::setUpForTesting({});
    EXPECT_EQ(message,
        QStringLiteral("„doc.md“ wurde nicht gespeichert, weil keine Sicherungskopie "
                       "angelegt werden konnte: ")
            + saved.error().cause.message());
}

// A process of its own saves onto a disk without room: a small file system mounted in a private
// namespace where the machine allows it, else a file-size limit that fails writes the same way. A
// hard-linked document, written in place, is not touched either.
TEST_F(MarkdownFileTest, SaveOntoAFullDiskFailsWithTheSystemsErrorAndKeepsTheFile)
{
    // Runs the harmless command `true` in a new user and mount namespace. If the tool is not
    // installed or the system forbids it, one of the three conditions fails and the file-size
    // limit is used instead.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), { QStringLiteral("-rm"), QStringLiteral("true") });
    const bool canMount = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
        && probe.exitCode() == 0;
    struct Case
    {
        const char* mode;
        const char* entries;
    };
    const Case cases[] = { { "full-disk", "doc.md" }, { "full-disk-linked", "doc.md,twin.md" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const QString folder = path(QStringLiteral("small-") + QLatin1StringView(c.mode));
        QDir().mkpath(folder);
        const QString mode = QString::fromLatin1(c.mode);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (canMount) {
            // The argument after the script becomes `$0`, hence the second `sh`; the folder,
            // program and mode follow as `$1` to `$3`. Passed this way and quoted, they may
            // contain spaces. The exec replaces the shell, so the exit code is the save process's
            // own, and the mount disappears with its namespace.
            child.start(QStringLiteral("unshare"),
                { QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs -o size=64k wendroft \"$1\" && exec \"$2\" "
                                   "\"$3\" \"$1\" 0"),
                    QStringLiteral("sh"), folder, QStringLiteral(WENDROFT_SAVE_PROCESS), mode });
        } else {
            // The limit of 65536 bytes equals the 64k of the mounted file system, so the same save
            // runs out of room both ways.
            child.start(
                QStringLiteral(WENDROFT_SAVE_PROCESS), { mode, folder, QStringLiteral("65536") });
        }
        ASSERT_TRUE(child.waitForFinished(30000));
        ASSERT_EQ(child.exitCode(), 0);
        const QStringList report
            = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
        // The four fields are the kind of error, the system's error number, whether the document
        // is unchanged and the names found in the folder.
        ASSERT_EQ(report.size(), 4) << report.join(u' ').toStdString();
        EXPECT_EQ(report[0].toInt(), int(ErrorKind::System));
        // A full file system gives ENOSPC, a file grown past the process's limit EFBIG.
        EXPECT_EQ(report[1].toInt(), canMount ? ENOSPC : EFBIG);
        EXPECT_EQ(report[2], QStringLiteral("1")) << "the document changed";
        // Sorted because the order in which the names arrive is no part of what is tested.
        QStringList entries = report[3].split(u',');
        entries.sort();
        EXPECT_EQ(entries.join(u','), QLatin1StringView(c.entries))
            << "leftovers beside the document";
    }
}

// Saves of a large file in a process killed at random moments: after each kill the file holds
// one of the two contents whole, and so does every backup. A kill after a backup took its name and
// before the old ones were pruned leaves one more than five, which the next save prunes.
TEST_F(MarkdownFileTest, KilledSavesLeaveTheOldOrTheNewContentsNeverATornFile)
{
    const QByteArray contents[]
        = { testing::alternatingContents('a', 1024), testing::alternatingContents('b', 1024) };
    const QString target = path(QStringLiteral("large.md"));
    writeBytes(target, contents[0]);
    testing::SaveProcessKiller killer(7);
    // The target is not reset between rounds: each process starts from whatever the last kill
    // left, so damage from one round would be carried on and seen.
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killer.runAndKill({ QStringLiteral("loop"), target }, kill % 3));

        const QByteArray onDisk = readBytes(target);
        EXPECT_TRUE(onDisk == contents[0] || onDisk == contents[1])
            << "torn file of " << onDisk.size() << " bytes";
        // Finished backups begin with a digit. This leaves out the temporaries of killed saves,
        // whose names begin with a dot and which may well be incomplete.
        const QStringList kept = backups(target).filter(QRegularExpression(QStringLiteral("^\\d")));
        EXPECT_LE(kept.size(), 6);
        for (const QString& name : kept) {
            const QByteArray backup = readBytes(backupFolder(target) + u'/' + name);
            EXPECT_TRUE(backup == contents[0] || backup == contents[1]) << name.toStdString();
        }
    }
}

// A killed save leaves its temporary, beside the document or in the backup folder; the next save
// removes every one of them.
TEST_F(MarkdownFileTest, NextSaveRemovesTheTemporariesOfKilledSaves)
{
    const QString target = path(QStringLiteral("large.md"));
    writeBytes(target, testing::alternatingContents('a', 1024));
    // A function and not a list, as both folders have to be looked at again after each kill and
    // after the last save.
    const auto temporaries
        = [&] { return hiddenTemporaries(home.path()) + hiddenTemporaries(backupFolder(target)); };
    testing::SaveProcessKiller killer(19);
    int killsLeavingTemporaries = 0;
    for (int kill = 0; kill < 200; ++kill) {
        SCOPED_TRACE(kill);
        ASSERT_TRUE(killer.runAndKill({ QStringLiteral("loop"), target }, kill % 2));
        if (!temporaries().isEmpty())
            ++killsLeavingTemporaries;
    }
    // Without this check the test could pass with nothing ever left behind, and the removal below
    // would prove nothing. The many rounds are there because a kill falls inside a write by
    // chance.
    EXPECT_GT(killsLeavingTemporaries, 0) << "no kill fell inside a write";

    const auto file = readFile(QStringLiteral("large.md"));
    ASSERT_TRUE(file);
    const auto saved = file->save(QStringLiteral("after the kills\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    // Compared with an empty list instead of asked for emptiness, so that a failure prints the
    // names that remain.
    EXPECT_EQ(temporaries(), QStringList());
    EXPECT_EQ(readBytes(target), "after the kills\n");
}

// A backup that cannot be written (here: the process may not write a file that large) fails the
// save without costing one of the five older backups.
TEST_F(MarkdownFileTest, AFailedBackupWriteKeepsEveryOlderBackup)
{
    const QString target = path(QStringLiteral("doc.md"));
    const QByteArray old = testing::alternatingContents('o', 16);
    writeBytes(target, old);
    QDir().mkpath(backupFolder(target));
    QStringList older;
    for (int i = 1; i <= 5; ++i) {
        // For i = 1 this gives `0001700000001.000000-<UUID>-doc.md`, the shape a real backup has.
        // The times lie a second apart and in the past, so these five would be the first to go if
        // pruning came before the new backup was complete.
        older.append(QStringLiteral("%1.000000-%2-doc.md")
                         .arg(1700000000 + i, 13, 10, QChar(u'0'))
                         .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
        writeBytes(backupFolder(target) + u'/' + older.last(), "older\n");
    }
    older.sort();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The last argument is half the size of the document, so a backup of all its bytes cannot fit
    // within the limit.
    child.start(QStringLiteral(WENDROFT_SAVE_PROCESS),
        { QStringLiteral("no-room-for-backup"), target, QString::number(old.size() / 2) });
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(child.exitCode(), 0);
    const QStringList report
        = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(report.size(), 2) << report.join(u' ').toStdString();
    EXPECT_EQ(report[0].toInt(), int(ErrorKind::BackupFailed));
    EXPECT_EQ(report[1].toInt(), EFBIG);
    EXPECT_EQ(readBytes(target), old);
    // The listing includes hidden files, so this also shows that the failed backup left no
    // temporary in the folder.
    EXPECT_EQ(backups(target), older);
}

// A backup written whole that cannot take its name fails the save without costing one of the five
// older backups. Here the backup folder lies so deep that its temporary fits the system's path
// limit but the backup's full name does not.
TEST_F(MarkdownFileTest, ABackupThatCannotTakeItsNameKeepsEveryOlderBackup)
{
    constexpr qsizetype kPathLimit = 4095; // PATH_MAX without the terminating zero
    constexpr qsizetype kBackupSuffix = 34; // "/Wendroft/Backups/" and 16 hex digits
    QString dataHome = home.path(QStringLiteral("deep"));
    // Each round adds 100 characters, a slash and a name of 99, so the backup folder's path ends
    // up between 3860 and 3959 characters long. Both checks below then hold: 3959 + 47 = 4006 fits
    // within 4095, while 3860 + 256 = 4116 does not.
    while (dataHome.size() + kBackupSuffix < 3860)
        dataHome += u'/' + QString(99, u'd');
    ASSERT_TRUE(QDir().mkpath(dataHome));
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // The save looks up its data folder through this variable, so it has to point to the deep
    // folder until the save is over. The folder is built by hand below because the fixture's
    // helper knows only the usual place.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

    // A long document name makes the backup's name as long as a name may be: 255 bytes.
    const QString name = QString(200, u'n') + QStringLiteral(".md");
    const QString target = path(name);
    writeBytes(target, "old\n");
    const QString folder = dataHome + QStringLiteral("/Wendroft/Backups/")
        + hex(QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha256).first(8));
    ASSERT_LT(folder.size() + 47, kPathLimit); // the temporary ".wendroft-<UUID>" fits
    ASSERT_GT(folder.size() + 256, kPathLimit); // the backup's name does not
    QStringList older;
    for (int i = 1; i <= 5; ++i) {
        // The older names end in a short `n.md` and take 62 bytes. With the slash, even the
        // longest folder gives 3959 + 63 = 4022, so these files can be made where the new backup
        // cannot.
        older.append(QStringLiteral("%1.000000-%2-n.md")
                         .arg(1700000000 + i, 13, 10, QChar(u'0'))
                         .arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
        writeBytes(folder + u'/' + older.last(), "older\n");
    }
    older.sort();
    const auto file = readFile(name);
    ASSERT_TRUE(file);
    const auto saved = file->save(QStringLiteral("new\n"), kAlwaysCommit);
    const QStringList left
        = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    qputenv("XDG_DATA_HOME", previous);

    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, ErrorKind::BackupFailed);
    EXPECT_EQ(saved.error().cause.code, ENAMETOOLONG);
    EXPECT_EQ(readBytes(target), "old\n");
    // The listing shows hidden files as well: the temporary that could not be renamed is gone, and
    // none of the older backups was pruned to make room for it.
    EXPECT_EQ(left, older);
}

// Every name of a hard-linked file sees the saved text: it is written in place, after its backup,
// and stays one file.
TEST_F(MarkdownFileTest, HardLinkedFileIsWrittenInPlaceSoEveryNameSeesTheNewText)
{
    const QString first = path(QStringLiteral("first.md"));
    const QString second = path(QStringLiteral("second.md"));
    writeBytes(first, "old text that is longer than the new one\n");
    ASSERT_EQ(
        ::link(QFile::encodeName(first).constData(), QFile::encodeName(second).constData()), 0);
    setMode(first, 0640);
    struct stat before
    {
    };
    // Taken before the first save as the reference: a save by rename would give first.md a new
    // inode and leave second.md alone with the old text.
    ASSERT_EQ(::stat(QFile::encodeName(first).constData(), &before), 0);
    const auto file = readFile(QStringLiteral("first.md"));
    ASSERT_TRUE(file);

    // The first text is shorter than what is there, 4 bytes against 41, so writing in place has to
    // cut the file or 37 old bytes would follow. The second is longer and has to extend it.
    for (const char* text : { "new\n", "a text longer than anything before it\n" }) {
        SCOPED_TRACE(text);
        const auto saved = file->save(QString::fromLatin1(text), kAlwaysCommit);
        ASSERT_TRUE(saved) << saved.error().toString().toStdString();
        EXPECT_EQ(readBytes(first), text);
        EXPECT_EQ(readBytes(second), text);
        struct stat after
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(second).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        // The mask drops the file type bits that st_mode also carries, leaving the permissions to
        // compare.
        EXPECT_EQ(after.st_mode & 07777, 0640u);
        EXPECT_TRUE(hiddenTemporaries(home.path()).isEmpty());
        EXPECT_EQ(file->checkExternalChange().kind, Kind::None);
    }
    const QStringList kept = backups(first);
    // One backup for each save, the oldest first. They are filed under the path the document was
    // opened by, not under second.md.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(readBytes(backupFolder(first) + u'/' + kept[0]),
        "old text that is longer than the new one\n");
}

// The replacing file carries the old one's extended attributes, ACL and owner. User attributes
// need a file system that keeps them, which tmpfs may not: the file lives beside the test.
TEST_F(MarkdownFileTest, SaveKeepsExtendedAttributesTheAclAndTheOwner)
{
    QTemporaryDir here(QDir::currentPath() + QStringLiteral("/xattr-XXXXXX"));
    ASSERT_TRUE(here.isValid());
    const QString target = here.filePath(QStringLiteral("tagged.md"));
    writeBytes(target, "old\n");
    const QByteArray native = QFile::encodeName(target);
    const QByteArray tag = "kept by the save";
    // Tried first because the rest makes no sense without it: a file system that refuses the
    // attribute skips the test and does not fail it.
    if (::setxattr(native.constData(), "user.wendroft.tag", tag.constData(), size_t(tag.size()), 0)
        != 0) {
        GTEST_SKIP() << "the file system of " << here.path().toStdString()
                     << " refuses user attributes: " << std::strerror(errno);
    }
    acl_t acl = ::acl_from_text("u::rw-,u:4321:rw-,g::r--,m::rw-,o::---");
    ASSERT_NE(acl, nullptr);
    // Support for ACLs is noted and not demanded. The ACL is freed either way, and the check for
    // it below runs only if it could be set.
    const bool hasAcl = ::acl_set_file(native.constData(), ACL_TYPE_ACCESS, acl) == 0;
    ::acl_free(acl);
    const bool isRoot = ::geteuid() == 0;
    // An ordinary user cannot give a file away, so another owner can be tried only as root.
    if (isRoot) {
        ASSERT_EQ(::chown(native.constData(), 4321, 4322), 0);
    }

    const auto file = MarkdownFile::read(target);
    ASSERT_TRUE(file);
    const auto saved = (*file)->save(QStringLiteral("new\n"), kAlwaysCommit);
    ASSERT_TRUE(saved) << saved.error().toString().toStdString();
    ASSERT_EQ(readBytes(target), "new\n");

    char value[64] = {};
    const ssize_t length = ::getxattr(native.constData(), "user.wendroft.tag", value, sizeof value);
    // A failed getxattr returns -1, which QByteArray would take as an order to look for the
    // terminating zero. Raised to 0, it gives an empty value that differs from the tag. The length
    // is also needed because the kernel does not terminate the value.
    EXPECT_EQ(QByteArray(value, int(std::max<ssize_t>(length, 0))), tag);
    if (hasAcl) {
        acl_t now = ::acl_get_file(native.constData(), ACL_TYPE_ACCESS);
        ASSERT_NE(now, nullptr);
        // Numeric ids, since the number 4321 need not belong to a known user and a name would
        // depend on the machine.
        char* text = ::acl_to_any_text(now, nullptr, ',', TEXT_NUMERIC_IDS);
        EXPECT_STREQ(text, "user::rw-,user:4321:rw-,group::r--,mask::rw-,other::---");
        ::acl_free(text);
        ::acl_free(now);
    } else {
        GTEST_LOG_(INFO) << "no ACL support here: only the attribute was checked";
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat(native.constData(), &st), 0);
    if (isRoot) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    } else {
        GTEST_LOG_(INFO) << "not root: owner and group stay the user's own";
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}

// A killed save's temporary goes as soon as a document in its folder is opened; one that a
// running write holds stays.
TEST_F(MarkdownFileTest, OpeningADocumentRemovesTheTemporariesOfKilledSavesBesideIt)
{
    writeBytes(path(QStringLiteral("doc.md")), "text\n");
    // Written directly, so no running save holds it: this is the state a killed process leaves its
    // temporary in.
    const QString abandoned
        = path(QStringLiteral(".wendroft-0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00"));
    writeBytes(abandoned, testing::alternatingContents('a', 64));
    // This write is still going on: the object lives until the end of the test, and with it the
    // hold on its temporary. Destroyed any earlier, it would no longer show that opening a
    // document spares what is in use.
    auto running = StagedFile::write(home.path(), "in progress", 0644);
    ASSERT_TRUE(running);

    // Nothing is saved in this test, so the removal seen below can only come from reading the
    // document.
    const auto file = readFile(QStringLiteral("doc.md"));
    ASSERT_TRUE(file);
    EXPECT_EQ(
        hiddenTemporaries(home.path()), QStringList { FileSystem::fileName(running->path()) });
}

} // namespace
} // namespace wendroft
