#include "Document/StagedFile.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {

namespace {

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Creates a file that must not exist yet: private (0600) until it has its final mode, which it gets
// before its first byte; written and flushed. A failure removes what was created.
std::expected<void, SystemError> createFile(
    const QString& path, const QByteArray& data, mode_t mode)
{
    const QByteArray native = nativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(SystemError { errno, path });
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(native.constData());
        return std::unexpected(SystemError { error, path });
    };
    if (::fchmod(fd, mode & 07777) != 0)
        return fail(errno);
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        return std::unexpected(SystemError { error, path });
    }
    return {};
}

// Error numbers by which a file system says it cannot do an operation at all.
bool isUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP
        || error == EPERM;
}

} // namespace

StagedFile::StagedFile(QString path, QByteArray data, mode_t mode)
    : m_path(std::move(path))
    , m_data(std::move(data))
    , m_mode(mode)
{ }

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_data(std::move(other.m_data))
    , m_mode(other.m_mode)
    , m_placed(other.m_placed)
{
    other.m_placed = true;
}

StagedFile::~StagedFile()
{
    if (!m_placed)
        ::unlink(nativePath(m_path).constData());
}

std::expected<StagedFile, SystemError> StagedFile::write(
    const QString& folder, const QByteArray& data, mode_t mode)
{
    const QString path = folder + QStringLiteral("/.wendroft-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (auto created = createFile(path, data, mode); !created)
        return std::unexpected(created.error());
    return StagedFile(path, data, mode);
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
