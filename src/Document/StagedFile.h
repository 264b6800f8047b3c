#pragma once

#include "Document/FileAttributes.h"
#include "Document/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>

#include <sys/stat.h>
#include <sys/types.h>

namespace wendroft {

// A hidden temporary ".wendroft-<UUID>" beside the file it is to become. It is created exclusively
// with mode 0600, given its final mode before any byte is written and flushed to disk; until it is
// put in place, destroying it removes it. While it lives it holds an exclusive flock on the file,
// so that a temporary nobody holds is known to be the leftover of a write that was killed.
class StagedFile
{
public:
    // Where the exclusive placement starts; each method falls back to the next where the file
    // system does not support it.
    enum class Placement { RenameNoReplace, Link, ExclusiveCreate };

    [[nodiscard]] static std::expected<StagedFile, SystemError> write(
        const QString& folder, const QByteArray& data, mode_t mode);
    // A temporary that is to replace a file: it gets the file's owner, group, mode, extended
    // attributes and ACL before any byte is written.
    [[nodiscard]] static std::expected<StagedFile, SystemError> write(
        const QString& folder, const QByteArray& data, const FileAttributes& like);
    // Removes the temporaries in folder that this user's killed writes left behind; those of writes
    // still running stay. Best effort: what cannot be examined or removed stays too.
    static void removeLeftovers(const QString& folder);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    StagedFile& operator=(StagedFile&&) = delete;
    ~StagedFile();

    const QString& path() const { return m_path; }

    // Writes bytes after those written so far, for a file too large to be held whole; flush
    // before placing it. Only replace places such a file: the fallback of createExclusively
    // writes the first data alone.
    [[nodiscard]] std::expected<void, SystemError> append(QByteArrayView bytes);
    // Appends the bytes of the file at path, copied by the kernel without passing through this
    // process. False when that cannot be done here or failed part-way: the caller starts over
    // with a new temporary and reads the file itself, which tells what went wrong.
    [[nodiscard]] bool appendCopyOf(const QString& path);
    [[nodiscard]] std::expected<void, SystemError> flush();
    // What the file is now (fstat), before and after it is put in place.
    [[nodiscard]] std::expected<struct stat, SystemError> status() const;

    // Puts the file at target, atomically replacing whatever is there.
    [[nodiscard]] std::expected<void, SystemError> replace(const QString& target);
    // Puts the file at target only while nothing is there; fails with EEXIST otherwise.
    [[nodiscard]] std::expected<void, SystemError> createExclusively(
        const QString& target, Placement first = Placement::RenameNoReplace);

private:
    StagedFile(QString path, int fd, QByteArray data, mode_t mode);
    std::expected<void, SystemError> createByWriting(const QString& target);

    QString m_path;
    int m_fd = -1; // open and locked until the temporary is gone
    QByteArray m_data; // kept for the exclusive-create fallback
    mode_t m_mode = 0600;
    bool m_placed = false;
};

} // namespace wendroft
