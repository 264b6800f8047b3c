#include "Document/StagedFile.h"

#include "DocumentTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wendroft {
namespace {

using testing::modeOf;
using testing::readBytes;
using testing::writeBytes;
using Placement = StagedFile::Placement;

QStringList entries(const QString& folder)
{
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
    for (const auto& [name, placement] : placements) {
        SCOPED_TRACE(name);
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
            EXPECT_EQ(placed.error().code, EEXIST);
        }
        EXPECT_EQ(readBytes(scratch.path(QStringLiteral("taken.md"))), "theirs");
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
        EXPECT_EQ(FileSystem::fileName(temporary).size(), 10 + 36);
        EXPECT_EQ(modeOf(temporary), 0600u);
        EXPECT_EQ(readBytes(temporary), "bytes");
    }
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
    EXPECT_EQ(readBytes(target), "old");
    ASSERT_TRUE(staged->replace(target));
    EXPECT_EQ(readBytes(target), "new");
    EXPECT_EQ(entries(scratch.path()), QStringList { QStringLiteral("doc.md") });
}

} // namespace
} // namespace wendroft
