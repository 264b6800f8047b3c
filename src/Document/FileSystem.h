#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

#include <sys/types.h>

namespace wendroft {

// A failed system call: its error number and the path it was working on.
struct SystemError
{
    int code = 0;
    QString path;

    // The system's description of the error number, for messages shown to the user.
    QString message() const;
    QString toString() const;
    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// Small POSIX helpers for the document layer. Paths are absolute local paths.
namespace FileSystem {

// The path with every symbolic link resolved; for a path that does not exist (yet), the longest
// existing leading part is resolved and the rest appended.
QString resolveSymlinks(const QString& path);

// The program's own data folder ($XDG_DATA_HOME/Wendroft), read from the environment on every call.
QString applicationDataFolder();

// Creates the folder and any missing parents; each folder created gets `mode` (narrowed by the
// umask). Existing folders keep their permissions.
[[nodiscard]] std::expected<void, SystemError> makeFolders(const QString& path, mode_t mode = 0777);

// The names in a folder, hidden ones included, in the order the file system lists them.
[[nodiscard]] std::expected<QStringList, SystemError> listFolder(const QString& path);

[[nodiscard]] std::expected<QByteArray, SystemError> readFile(const QString& path);
// Hands the file's bytes to take in chunks of chunkSize (the last may be shorter), never holding
// more than one; stops early when take returns false. The size argument of take is the file's
// size when opened.
[[nodiscard]] std::expected<void, SystemError> readFileInChunks(const QString& path,
    qsizetype chunkSize, const std::function<bool(QByteArrayView chunk, qint64 size)>& take);

// True when anything (a dangling symbolic link too) is at the path.
bool itemExists(const QString& path);

// The mode a newly created file gets: 0666 narrowed by the process's umask.
mode_t newFileMode();

// Flushes a folder's entries (a rename in it) to disk. Best effort: some file systems refuse.
void syncFolder(const QString& path);

// Replaces the file at path with data through a flushed temporary in the same folder and a rename,
// so that a reader sees the old or the new contents whole. Temporaries that killed writes left in
// the folder are removed first.
[[nodiscard]] std::expected<void, SystemError> writeAtomically(
    const QString& path, const QByteArray& data, mode_t mode);

// Writes data over the file at path in place, so that every name of a hard-linked file sees it.
// Room for the data is reserved first where the file system can, so that a full disk fails before
// a byte changes; a write that fails half-way puts `previous` back. Not atomic: a crash in the
// middle leaves a mix, which is why callers keep a backup first.
[[nodiscard]] std::expected<void, SystemError> overwriteInPlace(
    const QString& path, const QByteArray& data, const QByteArray& previous);

QString folderOf(const QString& path);
QString fileName(const QString& path);

// The file's permissions (links followed) do not let this user write it. For root, whom they do
// not stop, a file without any write bit counts as marked read-only. False when nothing is there.
bool deniesWriting(const QString& path);

} // namespace FileSystem
} // namespace wendroft
