/*
 * Moves a file with one rename that fails if the destination exists, and falls back to a copy
 * where that rename is not possible. Both ways leave the existence check to the system call that
 * creates the new name, so nothing can appear between check and creation. The copy unlinks the
 * source only once the new file is written, flushed and closed.
 */
#include "AI/Integration/FileMove.h"

#include "Support/NativePath.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft::FileMove {

namespace {

// 65536 bytes, taken from the stack in copyBytes().
constexpr size_t kCopyChunk = 1 << 16;

// Closes the descriptor when it leaves scope.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    // A copy would be a second owner and close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Gives up ownership: the destructor then finds -1 and closes nothing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

std::expected<void, SystemError> copyBytes(int source, int destination, const QString& to)
{
    char buffer[kCopyChunk];
    for (;;) {
        const ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::unexpected(SystemError { errno, to });
        if (count == 0)
            return {};
        // write() may take less than it is given: if 40000 of 65536 bytes go out, the next round
        // offers the remaining 25536.
        for (ssize_t written = 0; written < count;) {
            const ssize_t step = ::write(destination, buffer + written, size_t(count - written));
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0)
                return std::unexpected(SystemError { errno, to });
            written += step;
        }
    }
}

} // namespace

std::expected<void, SystemError> moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = NativePath::encode(from);
    const QByteArray target = NativePath::encode(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return {};
    // EINVAL: the file system cannot refuse a replacing rename, so copy exclusively instead.
    if (errno == EXDEV || errno == EINVAL)
        return copyThenUnlink(from, to);
    return std::unexpected(SystemError { errno, errno == EEXIST ? to : from });
}

std::expected<void, SystemError> copyThenUnlink(const QString& from, const QString& to)
{
    const QByteArray source = NativePath::encode(from);
    const QByteArray target = NativePath::encode(to);
    const Descriptor input(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0)
        return std::unexpected(SystemError { errno, from });
    struct stat info
    {
    };
    if (::fstat(input.get(), &info) != 0)
        return std::unexpected(SystemError { errno, from });
    // O_EXCL fails on an existing file or link, and that failure returns before any unlink of the
    // target, so the cleanup below removes only what this call created. The mask 07777 drops the
    // file type bits from the mode.
    Descriptor output(::open(target.constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 07777));
    if (output.get() < 0)
        return std::unexpected(SystemError { errno, to });
    auto copied = copyBytes(input.get(), output.get(), to);
    // Flushed while the source still exists, so a write error that shows up only here loses no
    // data.
    if (copied && ::fsync(output.get()) != 0)
        copied = std::unexpected(SystemError { errno, to });
    // close() can report an error too, so its result counts. release() comes first to keep the
    // destructor from closing the same number again.
    if (copied && ::close(output.release()) != 0)
        copied = std::unexpected(SystemError { errno, to });
    // The error is already stored in `copied`, so the unlink cannot alter what is reported.
    if (!copied) {
        ::unlink(target.constData());
        return copied;
    }
    if (::unlink(source.constData()) != 0) {
        // Saved first because the next unlink may overwrite errno.
        const int error = errno;
        ::unlink(target.constData());
        return std::unexpected(SystemError { error, from });
    }
    FileSystem::syncFolder(FileSystem::folderOf(to));
    return {};
}

} // namespace wendroft::FileMove
