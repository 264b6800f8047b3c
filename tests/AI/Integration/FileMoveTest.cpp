/*
 * Checks that moving a file never replaces anything at the destination, both by the direct move
 * and by copying and then unlinking the source. Each test sets up real files in a workspace and
 * compares bytes on both sides afterwards, since a refused move must leave the source intact as
 * well.
 */
#include "AI/Integration/FileMove.h"

#include "WorkspaceFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

class FileMoveTest : public test::WorkspaceFixture
{
};

TEST_F(FileMoveTest, MovesAFileInOneStep)
{
    const QString from = put(u"a.md"_s, "alpha\n");
    const auto moved = FileMove::moveWithoutReplacing(from, inside(u"b.md"_s));
    ASSERT_TRUE(moved) << qPrintable(moved.error().toString());
    EXPECT_EQ(bytes(u"b.md"_s), "alpha\n");
    EXPECT_FALSE(FileSystem::itemExists(from));
}

// The caller checked that the destination was free; a file that appeared there since must survive.
TEST_F(FileMoveTest, FileThatAppearedAtTheDestinationIsNeverReplaced)
{
    const QString from = put(u"a.md"_s, "alpha\n");
    const QString to = inside(u"b.md"_s);
    // Repeats the caller's check before the other file is put there, so the test reproduces the
    // gap between check and move.
    ASSERT_FALSE(FileSystem::itemExists(to));
    put(to, "arrived meanwhile\n");
    using Move = std::expected<void, SystemError> (*)(const QString&, const QString&);
    // Calling the copy directly tests it without needing a second file system.
    const std::pair<const char*, Move> ways[] = {
        { "Rename", &FileMove::moveWithoutReplacing },
        { "CopyAcrossFileSystems", &FileMove::copyThenUnlink },
    };
    // The second way works on the files the first one left, so a refused move that changed either
    // of them would show here too.
    for (const auto& [name, move] : ways) {
        SCOPED_TRACE(name);
        const auto moved = move(from, to);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().code, EEXIST);
        EXPECT_EQ(bytes(from), "alpha\n");
        EXPECT_EQ(bytes(to), "arrived meanwhile\n");
    }
}

TEST_F(FileMoveTest, CopyNeverWritesThroughALinkAtTheDestination)
{
    const QString from = put(u"a.md"_s, "alpha\n");
    // The link's target doesn't exist. Opening the link for writing in the ordinary way would
    // create it, so its absence afterwards shows that the link wasn't followed.
    link(outside(u"target.md"_s), u"b.md"_s);
    const auto moved = FileMove::copyThenUnlink(from, inside(u"b.md"_s));
    ASSERT_FALSE(moved);
    EXPECT_FALSE(FileSystem::itemExists(outside(u"target.md"_s)));
    EXPECT_EQ(bytes(from), "alpha\n");
}

TEST_F(FileMoveTest, MovesAcrossFileSystemsByCopying)
{
    // On Linux /dev/shm is normally a file system of its own, where a plain rename to another one
    // fails with EXDEV.
    QTemporaryDir memory(u"/dev/shm/wendroft-test-XXXXXX"_s);
    if (!memory.isValid())
        GTEST_SKIP() << "no second file system at /dev/shm";
    const QString from = put(memory.path() + u"/a.md"_s, QByteArray(200'000, 'x'));
    const auto moved = FileMove::moveWithoutReplacing(from, inside(u"a.md"_s));
    ASSERT_TRUE(moved) << qPrintable(moved.error().toString());
    EXPECT_EQ(bytes(u"a.md"_s), QByteArray(200'000, 'x'));
    EXPECT_FALSE(FileSystem::itemExists(from));
}

} // namespace
} // namespace wendroft
