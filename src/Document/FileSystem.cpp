/*
 * File operations over the POSIX calls: resolving paths, making and listing folders, reading files
 * whole or in chunks, and writing them. writeAtomically prepares the new content as a StagedFile
 * in the target's folder and then lets it replace the target, while overwriteInPlace rewrites the
 * existing file and tries to put the old bytes back on failure. Callers' paths are encoded through
 * NativePath before a system call, and errors travel as a SystemError. Since close may change
 * errno, the error number is copied before the descriptor is closed.
 */
#include "Document/FileSystem.h"

#include "Document/StagedFile.h"
#include "Support/NativePath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {

QString SystemError::message() const
{
    // Uses the stored code rather than the current errno, so the text can be asked for long after
    // the failure.
    return qt_error_string(code);
}

QString SystemError::toString() const
{
    return QStringLiteral("errno %1 (%2) at %3").arg(code).arg(message(), path);
}

namespace FileSystem {

namespace {

QString absoluteClean(const QString& path)
{
    // A relative path counts from the current folder. cleanPath removes "." and ".." from the text
    // alone, without looking at the disk.
    return QDir::cleanPath(
        QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Writes all of data at the start of the file, cuts the file there and flushes it. Returns an
// error number, or 0.
int writeFrom(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // pwrite may take fewer bytes than asked, so done advances both the place in data and the
        // offset in the file.
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    // Cuts off the old tail when the new data is shorter than what the file held.
    if (::ftruncate(fd, data.size()) != 0)
        return errno;
    return ::fsync(fd) != 0 ? errno : 0;
}

} // namespace

QString resolveSymlinks(const QString& path)
{
    const QString absolute = absoluteClean(path);
    char resolved[PATH_MAX];
    if (::realpath(NativePath::encode(absolute).constData(), resolved))
        return NativePath::decode(resolved);
    // The root ends the recursion. Errors other than a missing part, such as a denied folder, give
    // the path back unresolved.
    if (absolute == QLatin1String("/") || (errno != ENOENT && errno != ENOTDIR))
        return absolute;
    // Not there (yet): resolve what exists and keep the rest as written.
    const QString parent = resolveSymlinks(folderOf(absolute));
    // If /link points to /data, /link/new.txt becomes /data/new.txt. Cleaning removes the double
    // slash that appears when the parent is the root.
    return QDir::cleanPath(parent + u'/' + fileName(absolute));
}

QString applicationDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Wendroft");
}

std::expected<void, SystemError> makeFolders(const QString& path, mode_t mode)
{
    const QString absolute = absoluteClean(path);
    struct stat st
    {
    };
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(NativePath::encode(absolute).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return {};
        return std::unexpected(SystemError { ENOTDIR, absolute });
    }
    if (errno != ENOENT)
        return std::unexpected(SystemError { errno, absolute });
    if (absolute != QLatin1String("/")) {
        // Parents are made first, each with the same mode less the process's umask; folders
        // already there keep theirs.
        if (auto parent = makeFolders(folderOf(absolute), mode); !parent)
            return parent;
    }
    // Another thread or process may create it at the same moment; that is fine.
    if (::mkdir(NativePath::encode(absolute).constData(), mode) != 0 && errno != EEXIST)
        return std::unexpected(SystemError { errno, absolute });
    return {};
}

std::expected<QStringList, SystemError> listFolder(const QString& path)
{
    DIR* folder = ::opendir(NativePath::encode(path).constData());
    if (!folder)
        return std::unexpected(SystemError { errno, path });
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        const QString name = NativePath::decode(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    const int error = errno;
    ::closedir(folder);
    if (error != 0)
        return std::unexpected(SystemError { error, path });
    return names;
}

std::expected<QByteArray, SystemError> readFile(const QString& path)
{
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(SystemError { errno, path });
    QByteArray data;
    struct stat st
    {
    };
    // The size is only a hint for the reservation. Reading goes on until read returns 0, so a file
    // that grows or reports a size of 0 is still read to its end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(SystemError { error, path });
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return data;
}

std::expected<void, SystemError> readFileInChunks(const QString& path, qsizetype chunkSize,
    const std::function<bool(QByteArrayView chunk, qint64 size)>& take)
{
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(SystemError { errno, path });
    struct stat st
    {
    };
    // The size as of opening, or 0 when it cannot be read; it does not limit how much is read.
    const qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    QByteArray chunk(chunkSize, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        // Short reads gather in the free part of the chunk. With a chunk size of 4, a file of 10
        // bytes is handed over as 4, 4 and 2, and an empty file never calls take.
        const ssize_t n = ::read(fd, chunk.data() + filled, std::size_t(chunkSize - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(SystemError { error, path });
        }
        filled += n;
        // Whole chunks only, so that what takes them sees the same cuts on every read.
        if ((n == 0 || filled == chunkSize) && filled > 0) {
            // Returning false stops the reading early and still counts as success. The view is
            // good only during the call, because the buffer is filled again.
            if (!take(QByteArrayView(chunk.constData(), filled), size))
                break;
            filled = 0;
        }
        if (n == 0)
            break;
    }
    ::close(fd);
    return {};
}

bool itemExists(const QString& path)
{
    struct stat st
    {
    };
    // lstat looks at the link itself, so a link whose target is gone still exists here. Any
    // failure counts as absent.
    return ::lstat(NativePath::encode(path).constData(), &st) == 0;
}

mode_t newFileMode()
{
    // Reading the umask with umask(2) would change it for every thread for a moment.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: a mask of 0022 gives 0666 & ~0022 = 0644, the same mode as
                // the fallback below.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666 & ~mode_t(mask);
            }
        }
    }
    return 0644;
}

void syncFolder(const QString& path)
{
    // Syncing a folder makes changes to its entries, such as a rename, lasting. It is a best
    // effort: failures are not reported.
    const int fd = ::open(NativePath::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::expected<void, SystemError> writeAtomically(
    const QString& path, const QByteArray& data, mode_t mode)
{
    StagedFile::removeLeftovers(folderOf(path));
    auto staged = StagedFile::write(folderOf(path), data, mode);
    // A failed staging returns before replace is called.
    if (!staged)
        return std::unexpected(staged.error());
    return staged->replace(path);
}

std::expected<void, SystemError> overwriteInPlace(
    const QString& path, const QByteArray& data, const QByteArray& previous)
{
    // Without O_CREAT the file must already exist, and without O_TRUNC its old bytes stay until
    // they are overwritten. O_NOFOLLOW refuses a path whose last part is a link.
    const int fd = ::open(NativePath::encode(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(SystemError { errno, path });
    // Reserves the space before a byte is changed, so a full disk is noticed while the old content
    // is still whole. KEEP_SIZE leaves the file's length alone. Empty data is skipped because
    // fallocate rejects a length of 0, and file systems without this call go on unreserved.
    if (!data.isEmpty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, data.size()) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(SystemError { error, path });
    }
    const int error = writeFrom(fd, data);
    // The caller gets the error of the first write, whether or not putting the old bytes back
    // succeeds.
    if (error != 0)
        writeFrom(fd, previous);
    // A failing close is reported only when no earlier error would be hidden by it.
    if (::close(fd) != 0 && error == 0)
        return std::unexpected(SystemError { errno, path });
    if (error != 0)
        return std::unexpected(SystemError { error, path });
    return {};
}

QString folderOf(const QString& path)
{
    // "a.txt" gives ".", "/a" gives "/" and "/x/y" gives "/x". The root is its own folder.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is the name; a path ending in a
    // slash gives an empty one.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool deniesWriting(const QString& path)
{
    const QByteArray name = NativePath::encode(path);
    // Checks with the effective ids, as opening the file would. Only EACCES counts as a denial: a
    // missing file or a read-only file system gives false.
    if (::geteuid() != 0)
        return ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
    // Root may write anything: a file counts as marked read-only when nobody has a write bit.
    struct stat st
    {
    };
    return ::stat(name.constData(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

} // namespace FileSystem
} // namespace wendroft
