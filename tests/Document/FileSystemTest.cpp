/*
 * Checks the modes and the error of folder creation, and how paths are resolved through symbolic
 * links, on real files in a scratch home that each test makes for itself.
 */
#include "Document/FileSystem.h"

#include "DocumentTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wendroft {
namespace {

using testing::modeOf;
using testing::writeBytes;

TEST(FileSystem, MakeFoldersGivesOnlyTheFoldersItCreatesTheirMode)
{
    const testing::ScratchHome scratch;
    // The mode is set explicitly because mkpath leaves it to the umask, and 0755 has to differ
    // from the 0700 asked for below.
    QDir().mkpath(scratch.path(QStringLiteral("existing")));
    ::chmod(QFile::encodeName(scratch.path(QStringLiteral("existing"))).constData(), 0755);
    ASSERT_TRUE(FileSystem::makeFolders(scratch.path(QStringLiteral("existing/a/b")), 0700));
    EXPECT_EQ(modeOf(scratch.path(QStringLiteral("existing"))), 0755u);
    EXPECT_EQ(modeOf(scratch.path(QStringLiteral("existing/a"))), 0700u);
    EXPECT_EQ(modeOf(scratch.path(QStringLiteral("existing/a/b"))), 0700u);

    writeBytes(scratch.path(QStringLiteral("file")), "x");
    const auto blocked = FileSystem::makeFolders(scratch.path(QStringLiteral("file/sub")));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code, ENOTDIR);
}

TEST(FileSystem, ResolvingAPathThatDoesNotExistYetResolvesItsExistingFolders)
{
    const testing::ScratchHome scratch;
    QDir().mkpath(scratch.path(QStringLiteral("real")));
    QFile::link(scratch.path(QStringLiteral("real")), scratch.path(QStringLiteral("alias")));
    const QString real = FileSystem::resolveSymlinks(scratch.path(QStringLiteral("real")));
    EXPECT_EQ(FileSystem::resolveSymlinks(scratch.path(QStringLiteral("alias/new/doc.md"))),
        real + QStringLiteral("/new/doc.md"));
    // `real` and `alias` lie side by side, so following the link before `..` or dropping
    // `alias/..` as text leads to the same folder.
    EXPECT_EQ(FileSystem::resolveSymlinks(scratch.path(QStringLiteral("alias/../real/x.md"))),
        real + QStringLiteral("/x.md"));
}

} // namespace
} // namespace wendroft
