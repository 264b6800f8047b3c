// What a failed save tells the user: the document and its folder, and what happened in plain words,
// never the temporary file the failing call worked on.

#include "Document/FileSystem.h"
#include "Document/MarkdownFile.h"
#include "Support/Localization.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using FileError = MarkdownFile::FileError;

// The wording follows the error number: the two ways of running out of room, ENOSPC and EDQUOT,
// share one key, as do EACCES and EPERM, and EIO stands for an error with no wording of its own.
TEST(SaveErrorWording, ASystemErrorOfASaveNamesTheDocumentAndItsFolderInTheUsersWords)
{
    const QString document = QStringLiteral("/home/ann/notes/plan.md");
    const QString staging = QStringLiteral("/home/ann/notes/.wendroft-0A1B2C3D");
    struct Case
    {
        int code;
        const char* key;
    };
    for (const Case& c : { Case { ENOSPC, "error.save.noSpace" },
             Case { EDQUOT, "error.save.noSpace" }, Case { EACCES, "error.save.noPermission" },
             Case { EPERM, "error.save.noPermission" }, Case { EROFS, "error.save.readOnlyDisk" },
             Case { ENOENT, "error.save.folderGone" }, Case { EIO, "error.save.failed" } }) {
        SCOPED_TRACE(c.key);
        const FileError error = FileError::system({ c.code, staging }).forDocument(document);
        EXPECT_EQ(error.localizationKey(), QLatin1String(c.key));
        // The arguments are positional, file name first and folder second. Only the general key,
        // reached here through EIO, carries the system's message as a third.
        QStringList expected { QStringLiteral("plan.md"), QStringLiteral("/home/ann/notes") };
        if (c.code == EIO)
            expected.append(SystemError { EIO, staging }.message());
        EXPECT_EQ(error.arguments(), expected);
        // This matters most for EIO, whose extra argument comes from an error that holds the
        // staging path.
        EXPECT_FALSE(error.localizedDescription().contains(QStringLiteral(".wendroft-")));
    }
    // Without a document the file system error keeps naming the file it was about.
    EXPECT_EQ(FileError::system({ ENOSPC, staging }).localizationKey(),
        QStringLiteral("error.fileSystem"));
    // Here the failing path is the backup's, yet the first argument must still be the document's
    // name.
    const FileError backup = FileError {
        FileError::Kind::BackupFailed, document, {}, { ENOSPC, QStringLiteral("/data/Backups/x") }
    }.forDocument(document);
    EXPECT_EQ(backup.arguments().value(0), QStringLiteral("plan.md"));
}

TEST(SaveErrorWording, AFileWithoutWriteBitsDeniesWriting)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a.md"));
    QFile(file).open(QIODevice::WriteOnly);
    // The answer follows the owner's write bit, not readability: 0200 cannot be read but may be
    // written. The trace prints the mode in decimal, so 0444 shows as 292.
    for (const auto& [mode, denied] : { std::pair { 0444, true }, std::pair { 0644, false },
             std::pair { 0200, false }, std::pair { 0000, true } }) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        EXPECT_EQ(FileSystem::deniesWriting(file), denied);
    }
    // A path with no file is not denied, so a false answer does not prove that the file exists.
    EXPECT_FALSE(FileSystem::deniesWriting(folder.filePath(QStringLiteral("none.md"))));
}

} // namespace
} // namespace wendroft
