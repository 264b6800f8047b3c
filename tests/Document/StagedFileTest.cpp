/*
 * Checks how a file is written under a temporary name and then put in its place, or dropped. Each
 * test writes into a scratch folder with StagedFile::write, then creates, replaces, sweeps or lets
 * go, and compares the bytes, the mode and the folder's full listing. The temporary belongs to the
 * StagedFile object, so the inner scopes matter: a check after a scope sees the folder once the
 * object is gone.
 */
#include "Document/StagedFile.h"

#include "DocumentTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {
namespace {

using testing::modeOf;
using testing::readBytes;
using testing::writeBytes;
using Placement = StagedFile::Placement;

QStringList entries(const QString& folder)
{
    // Hidden entries have to be listed, since temporaries start with a dot and one left behind
    // would otherwise go unnoticed.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Each way of placing a new file, the fallbacks included, creates it whole with its mode and never
// touches a file that is already there.
TEST(StagedFile, EveryExclusivePlacementCreatesTheFileButNeverReplacesOne)
{
    const std::pair<const char*, Placement> placements[] = {
        { "RenameNoReplace", Placement::RenameNoReplace },
        { "Link", Placement::Link },
        { "ExclusiveCreate", Placement::ExclusiveCreate },
    };
    // Naming the placement makes each one run by itself, whichever the file system would otherwise
    // get.
    for (const auto& [name, placement] : placements) {
        SCOPED_TRACE(name);
        // A new folder for each placement, because "free.md" from the round before would already
        // be taken.
        const testing::ScratchHome scratch;
        {
            auto staged = StagedFile::write(scratch.path(), "new bytes", 0640);
            ASSERT_TRUE(staged) << staged.error().toString().toStdString();
            ASSERT_TRUE(
                staged->createExclusively(scratch.path(QStringLiteral("free.md")), placement));
        }
        EXPECT_EQ(readBytes(scratch.path(QStringLiteral("free.md"))), "new bytes");
        EXPECT_EQ(modeOf(scratch.path(QStringLiteral("free.md"))), 0640u);

        writeBytes(scratch.path(QStringLiteral("taken.md")), "theirs");
        {
            auto staged = StagedFile::write(scratch.path(), "new bytes", 0640);
            ASSERT_TRUE(staged);
            const auto placed
                = staged->createExclusively(scratch.path(QStringLiteral("taken.md")), placement);
            ASSERT_FALSE(placed);
            // All three placements must report a taken name with the same code, so a caller can
            // tell it from other failures without knowing which one ran.
            EXPECT_EQ(placed.error().code, EEXIST);
        }
        EXPECT_EQ(readBytes(scratch.path(QStringLiteral("taken.md"))), "theirs");
        // Both objects are gone by now, so this shows that neither the successful nor the refused
        // placement leaves its temporary behind.
        EXPECT_EQ(entries(scratch.path()),
            (QStringList { QStringLiteral("free.md"), QStringLiteral("taken.md") }));
    }
}

TEST(StagedFile, TemporaryIsHiddenPrivateUntilGivenItsModeAndGoneWhenDropped)
{
    const testing::ScratchHome scratch;
    QString temporary;
    {
        auto staged = StagedFile::write(scratch.path(), "bytes", 0600);
        ASSERT_TRUE(staged);
        temporary = staged->path();
        EXPECT_TRUE(FileSystem::fileName(temporary).startsWith(QStringLiteral(".wendroft-")));
        // The prefix ".wendroft-" is 10 characters and a UUID without braces is 36, so the whole
        // name has 46.
        EXPECT_EQ(FileSystem::fileName(temporary).size(), 10 + 36);
        EXPECT_EQ(modeOf(temporary), 0600u);
        EXPECT_EQ(readBytes(temporary), "bytes");
    }
    // Nothing placed the file, so the end of the scope alone must have removed it.
    EXPECT_FALSE(FileSystem::itemExists(temporary));
    EXPECT_TRUE(entries(scratch.path()).isEmpty());
}

TEST(StagedFile, ReplaceSwapsTheWholeFileInOneStep)
{
    const testing::ScratchHome scratch;
    const QString target = scratch.path(QStringLiteral("doc.md"));
    writeBytes(target, "old");
    auto staged = StagedFile::write(scratch.path(), "new", 0644);
    ASSERT_TRUE(staged);
    // Writing the staged file must leave the target alone; only replace may change it.
    EXPECT_EQ(readBytes(target), "old");
    ASSERT_TRUE(staged->replace(target));
    EXPECT_EQ(readBytes(target), "new");
    // The object is still alive here, so it is replace itself that used up the temporary, not the
    // destructor.
    EXPECT_EQ(entries(scratch.path()), QStringList { QStringLiteral("doc.md") });
}

// Only temporaries nobody holds go: one of a write still running stays and can still be placed,
// and names that merely look alike stay too.
TEST(StagedFile, RemovingLeftoversTakesOnlyTemporariesNoWriteHolds)
{
    const testing::ScratchHome scratch;
    // This name has the exact form of a temporary, the prefix and an uppercase UUID, and no
    // running write holds it, so it is the one entry that must go.
    const QString abandoned = QStringLiteral(".wendroft-0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00");
    // Each name misses the form in one way: an extra word before the UUID, lowercase digits, no
    // UUID, or no prefix.
    const QStringList lookAlikes = {
        QStringLiteral(".wendroft-export-0F6A2C1E-8B0D-4C5A-9E41-3B7D2A9C1F00"),
        QStringLiteral(".wendroft-0f6a2c1e-8b0d-4c5a-9e41-3b7d2a9c1f00"),
        QStringLiteral(".wendroft-notes"),
        QStringLiteral("notes.md"),
    };
    for (const QString& name : lookAlikes + QStringList { abandoned })
        writeBytes(scratch.path(name), "left behind");
    const QString linkTarget = scratch.path(QStringLiteral("notes.md"));
    // The link's name does fit the form, but it is a symbolic link and not a file. Both it and the
    // "notes.md" it points to must stay.
    const QString link = QStringLiteral(".wendroft-1A2B3C4D-0000-4000-8000-000000000000");
    ASSERT_EQ(::symlink(QFile::encodeName(linkTarget).constData(),
                  QFile::encodeName(scratch.path(link)).constData()),
        0);

    // This object has to outlive the sweep: holding it is what marks its temporary as in use.
    auto running = StagedFile::write(scratch.path(), "in progress", 0644);
    ASSERT_TRUE(running);
    StagedFile::removeLeftovers(scratch.path());

    QStringList expected = lookAlikes;
    expected << link << FileSystem::fileName(running->path());
    // The lists are compared in order, so the expected names are sorted to match the listing by
    // name.
    expected.sort();
    EXPECT_EQ(entries(scratch.path()), expected);
    ASSERT_TRUE(running->replace(scratch.path(QStringLiteral("doc.md"))));
    EXPECT_EQ(readBytes(scratch.path(QStringLiteral("doc.md"))), "in progress");
}

} // namespace
} // namespace wendroft
