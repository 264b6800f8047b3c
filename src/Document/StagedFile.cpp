#include "Document/StagedFile.h"

#include "Support/NativePath.h"

#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {

namespace {

const QString kPrefix = QStringLiteral(".wendroft-");

// How often a new temporary is tried when each one was swept away before it could be locked.
constexpr int kMaxCreateAttempts = 4;

QByteArray nativePath(const QString& path)
{
    return NativePath::encode(path);
}

// Writes all of data at the file's offset. Returns an error number, or 0.
int writeAll(int fd, QByteArrayView data)
{
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += n;
        left -= n;
    }
    return 0;
}

// Writes the data to a file opened empty and flushes it. Returns an error number, or 0.
int fill(int fd, const QByteArray& data)
{
    if (const int error = writeAll(fd, data); error != 0)
        return error;
    return ::fsync(fd) != 0 ? errno : 0;
}

// Gives a file opened empty its final mode before its first byte, then fills it.
int fill(int fd, const QByteArray& data, mode_t mode)
{
    if (::fchmod(fd, mode & 07777) != 0)
        return errno;
    return fill(fd, data);
}

int createExclusive(const QByteArray& native)
{
    return ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Creates a file that must not exist yet: private (0600) until it has its final mode, which it gets
// before its first byte; written and flushed. A failure removes what was created.
std::expected<void, SystemError> createFile(
    const QString& path, const QByteArray& data, mode_t mode)
{
    const QByteArray native = nativePath(path);
    const int fd = createExclusive(native);
    if (fd < 0)
        return std::unexpected(SystemError { errno, path });
    if (const int error = fill(fd, data, mode); error != 0) {
        ::close(fd);
        ::unlink(native.constData());
        return std::unexpected(SystemError { error, path });
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        return std::unexpected(SystemError { error, path });
    }
    return {};
}

// Creates an empty temporary and takes its lock. A sweep may remove the file in the moment
// between the two, which leaves the lock on a file without a name: then the next name is tried.
std::expected<std::pair<QString, int>, SystemError> createLockedTemporary(const QString& folder)
{
    QString path;
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        path = folder + u'/' + kPrefix
            + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const int fd = createExclusive(nativePath(path));
        if (fd < 0)
            return std::unexpected(SystemError { errno, path });
        // A file system without locks refuses them to the sweep as well, which then leaves the
        // file alone.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(nativePath(path).constData());
            return std::unexpected(SystemError { error, path });
        }
        if (st.st_nlink > 0)
            return std::pair { path, fd };
        ::close(fd);
    }
    return std::unexpected(SystemError { ENOENT, path });
}

// True for names of the form ".wendroft-" followed by an upper-case UUID, as write() makes them.
bool isTemporaryName(const QString& name)
{
    if (!name.startsWith(kPrefix))
        return false;
    const QString id = name.mid(kPrefix.size());
    const QUuid uuid = QUuid::fromString(id);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces).toUpper() == id;
}

// Removes the temporary when it is a regular file of this user that no living write holds. The
// lock is taken before the name is checked again, so that a temporary renamed into place in the
// meantime is left alone.
void removeIfAbandoned(const QString& path)
{
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held
    {
    };
    struct stat named
    {
    };
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(native.constData(), &named) == 0
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(native.constData());
    ::close(fd);
}

// Error numbers by which a file system says it cannot do an operation at all.
bool isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP
        || error == EPERM;
}

} // namespace

StagedFile::StagedFile(QString path, int fd, QByteArray data, mode_t mode)
    : m_path(std::move(path))
    , m_fd(fd)
    , m_data(std::move(data))
    , m_mode(mode)
{ }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(other.m_fd)
    , m_data(std::move(other.m_data))
    , m_mode(other.m_mode)
    , m_placed(other.m_placed)
{
    other.m_fd = -1;
    other.m_placed = true;
}

StagedFile::~StagedFile()
{
    // The name goes while the lock is still held, so that no sweep sees it unheld.
    if (!m_placed)
        ::unlink(nativePath(m_path).constData());
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<StagedFile, SystemError> StagedFile::write(
    const QString& folder, const QByteArray& data, mode_t mode)
{
    auto created = createLockedTemporary(folder);
    if (!created)
        return std::unexpected(created.error());
    StagedFile staged(created->first, created->second, data, mode);
    if (const int error = fill(staged.m_fd, data, mode); error != 0)
        return std::unexpected(SystemError { error, staged.m_path });
    return staged;
}

std::expected<StagedFile, SystemError> StagedFile::write(
    const QString& folder, const QByteArray& data, const FileAttributes& like)
{
    auto created = createLockedTemporary(folder);
    if (!created)
        return std::unexpected(created.error());
    StagedFile staged(created->first, created->second, data, like.mode());
    if (auto given = like.applyTo(staged.m_fd, staged.m_path); !given)
        return std::unexpected(given.error());
    if (const int error = fill(staged.m_fd, data); error != 0)
        return std::unexpected(SystemError { error, staged.m_path });
    return staged;
}

std::expected<void, SystemError> StagedFile::append(QByteArrayView bytes)
{
    if (const int error = writeAll(m_fd, bytes); error != 0)
        return std::unexpected(SystemError { error, m_path });
    return {};
}

bool StagedFile::appendCopyOf(const QString& path)
{
    constexpr size_t kMaxStep = size_t(1) << 30;
    const int from = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    ssize_t copied = 0;
    do
        copied = ::copy_file_range(from, nullptr, m_fd, nullptr, kMaxStep, 0);
    while (copied > 0 || (copied < 0 && errno == EINTR));
    ::close(from);
    return copied == 0;
}

std::expected<void, SystemError> StagedFile::flush()
{
    if (::fsync(m_fd) != 0)
        return std::unexpected(SystemError { errno, m_path });
    return {};
}

std::expected<struct stat, SystemError> StagedFile::status() const
{
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        return std::unexpected(SystemError { errno, m_path });
    return st;
}

void StagedFile::removeLeftovers(const QString& folder)
{
    const auto names = FileSystem::listFolder(folder);
    if (!names)
        return;
    for (const QString& name : *names) {
        if (isTemporaryName(name))
            removeIfAbandoned(folder + u'/' + name);
    }
}

std::expected<void, SystemError> StagedFile::replace(const QString& target)
{
    if (::rename(nativePath(m_path).constData(), nativePath(target).constData()) != 0)
        return std::unexpected(SystemError { errno, target });
    m_placed = true;
    FileSystem::syncFolder(FileSystem::folderOf(target));
    return {};
}

std::expected<void, SystemError> StagedFile::createExclusively(
    const QString& target, Placement first)
{
    const QByteArray from = nativePath(m_path);
    const QByteArray to = nativePath(target);
    if (first == Placement::RenameNoReplace) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
            == 0) {
            m_placed = true;
            FileSystem::syncFolder(FileSystem::folderOf(target));
            return {};
        }
        if (!isUnsupported(errno))
            return std::unexpected(SystemError { errno, target });
        first = Placement::Link;
    }
    if (first == Placement::Link) {
        if (::link(from.constData(), to.constData()) == 0) {
            // The temporary's name goes; the destructor removes it.
            FileSystem::syncFolder(FileSystem::folderOf(target));
            return {};
        }
        if (!isUnsupported(errno))
            return std::unexpected(SystemError { errno, target });
    }
    return createByWriting(target);
}

std::expected<void, SystemError> StagedFile::createByWriting(const QString& target)
{
    if (auto created = createFile(target, m_data, m_mode); !created)
        return created;
    FileSystem::syncFolder(FileSystem::folderOf(target));
    return {};
}

} // namespace wendroft
