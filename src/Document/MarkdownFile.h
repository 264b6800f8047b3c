#pragma once

#include "Document/FileSystem.h"
#include "Document/TextCodec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct stat;

namespace wendroft {

class FileAttributes;

// One document file as an open document knows it: the path it was opened under (`url`), the
// version it last read or wrote, where the file really lives, and the text the next save encodes
// against. Paths are absolute local paths. Any thread may use it: the lock guards only copies of
// the fields and is never held across file input and output.
class MarkdownFile
{
public:
    struct Identity
    {
        quint64 device = 0; // dev_t is 64 bits on Linux
        quint64 inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    // One lstat of a file; equal only when every field is.
    struct Stamp
    {
        Identity identity;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
        qint64 changedSeconds = 0;
        qint64 changedNanoseconds = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };

    struct Version
    {
        QByteArray digest; // SHA-256 of the file's bytes
        Stamp stamp;
        // Absent when the bytes do not decode; its text is empty once the file released it.
        std::optional<DecodedText> decoded;
        friend bool operator==(const Version&, const Version&) = default;
    };

    // One consistent read of a file.
    struct DiskContents
    {
        QByteArray data;
        Stamp stamp;
        QByteArray digest;
    };

    struct ExternalChange
    {
        enum class Kind { Modified, None, Deleted, Unavailable };
        Kind kind = Kind::None;
        std::optional<Version> version; // what is on disk now; Modified only

        static ExternalChange modified(Version onDisk)
        {
            return { Kind::Modified, std::move(onDisk) };
        }
        static ExternalChange none() { return { Kind::None, std::nullopt }; }
        static ExternalChange deleted() { return { Kind::Deleted, std::nullopt }; }
        static ExternalChange unavailable() { return { Kind::Unavailable, std::nullopt }; }
        friend bool operator==(const ExternalChange&, const ExternalChange&) = default;
    };

    struct FileError
    {
        enum class Kind {
            Unreadable, // missing, not a regular file, or not decodable
            Conflict, // the disk no longer holds the version last seen
            BackupFailed, // the copy of the old contents could not be made
            AlreadyOpen, // raised by the document window for a Save As target open elsewhere
            System, // a system call failed
            Cancelled, // the save was withdrawn before it committed
            EncodingChange, // the text no longer fits the encoding the file was guessed to be in
            ReadOnly, // the file's permissions say the user may not write it
        };
        // What a failed system call means to the user.
        enum class Failure { Other, NoSpace, NoPermission, ReadOnlyDisk, FolderGone };
        Kind kind = Kind::System;
        QString path;
        ExternalChange change; // Conflict
        SystemError cause; // BackupFailed and System
        // The document a save was for: its messages name it and its folder, not the temporary
        // or backup the failed call was working on.
        QString document = {};

        static FileError unreadable(QString path)
        {
            return { Kind::Unreadable, std::move(path), {}, {} };
        }
        static FileError conflict(ExternalChange change)
        {
            return { Kind::Conflict, {}, std::move(change), {} };
        }
        static FileError system(SystemError cause)
        {
            return { Kind::System, cause.path, {}, cause };
        }

        // A save of `document` failed: the same error, naming it.
        FileError forDocument(const QString& documentPath) const;
        Failure failure() const;

        // The localization key of the message and its arguments, in order.
        QString localizationKey() const;
        QStringList arguments() const;
        // The message for the user, in the interface language.
        QString localizedDescription() const;
        QString toString() const;
    };

    // Whether a save may turn a file whose encoding was guessed into UTF-8.
    enum class EncodingChange { Refuse, Allow };

    // `source` is the text and format the next save encodes against, when they are not the
    // version's.
    MarkdownFile(QString url, std::optional<Version> version, std::optional<DecodedText> source);
    MarkdownFile(const MarkdownFile&) = delete;
    MarkdownFile& operator=(const MarkdownFile&) = delete;

    [[nodiscard]] static std::expected<std::shared_ptr<MarkdownFile>, FileError> read(
        const QString& url);
    // The file object a Save As to url writes through: it encodes like `copying` and expects the
    // target to hold `expected` (nothing for a new file).
    [[nodiscard]] static std::shared_ptr<MarkdownFile> saveAsTarget(
        const QString& url, const MarkdownFile* copying, std::optional<Version> expected);
    // Without following a final symbolic link; nothing when no file is there.
    [[nodiscard]] static std::expected<std::optional<Stamp>, FileError> stamp(const QString& url);
    [[nodiscard]] static Stamp stamp(const struct stat& status);
    // Stamp, read, stamp again; symbolic links are resolved first. Nothing when no file is there.
    // Bytes equal to those of likely take its digest instead of being hashed again.
    [[nodiscard]] static std::expected<std::optional<DiskContents>, FileError> readContents(
        const QString& url, const DiskContents* likely = nullptr);
    [[nodiscard]] static Version version(const DiskContents& contents);
    [[nodiscard]] static ExternalChange change(
        const std::optional<Version>& last, const std::optional<DiskContents>& disk);
    [[nodiscard]] static bool sameLocation(const QString& first, const QString& second);

    const QString& url() const { return m_url; }
    std::optional<Version> version() const;
    QString destination() const;
    std::optional<DecodedText> source() const;

    // Compares the disk with the current version; changes nothing.
    [[nodiscard]] ExternalChange checkExternalChange() const;
    void adopt(Version version);
    // The editor holds the text from here on: the versions this file keeps, now and after its
    // saves, carry their format without the text, unless the text is what puts mixed line endings
    // back. Changes on disk are told by digest and stamp alone.
    void releaseText();
    // Same digest and same identity as the current version.
    [[nodiscard]] bool matches(const Version& version) const;

    // Writes text (LF breaks) in the file's own format, only while the disk holds the current
    // version, after backing up what it replaces; atomically. True when it wrote, false when the
    // file already held these bytes. shouldCommit is asked before and right before committing.
    [[nodiscard]] std::expected<bool, FileError> save(const QString& text,
        const std::function<bool()>& shouldCommit,
        EncodingChange encodingChange = EncodingChange::Refuse);
    // The same for a text in pieces, streamed to a plain UTF-8 file piece by piece; joined first
    // only for a file that needs more than that.
    [[nodiscard]] std::expected<bool, FileError> save(const TextPieces& text,
        const std::function<bool()>& shouldCommit,
        EncodingChange encodingChange = EncodingChange::Refuse);

private:
    // readContents and version in one pass that decodes the bytes as they are read, so that
    // they are never held whole; nothing when they must be decoded whole (not plain UTF-8).
    static std::expected<std::optional<Version>, FileError> readDecoded(const QString& url);

    struct State
    {
        std::optional<Version> version;
        QString destination;
        std::optional<DecodedText> source;
    };
    // One look at a file's bytes that does not hold them.
    struct DiskDigest
    {
        Stamp stamp;
        QByteArray digest;
    };
    // Stamp, digest of the bytes read in chunks, stamp again, of a resolved path; nothing when no
    // file is there. Bytes equal to likely take likelyDigest instead of being hashed.
    static std::expected<std::optional<DiskDigest>, FileError> digestOnDisk(
        const QString& target, QByteArrayView likely = {}, const QByteArray& likelyDigest = {});
    static bool isUnchanged(
        const std::optional<Version>& last, const std::optional<DiskDigest>& disk);
    // Whether target holds last (nothing there when there is none): by its stamp alone when that
    // is last's, since any write since would have moved the status-change time; by the digest of
    // its bytes otherwise.
    static std::expected<bool, FileError> holds(
        const QString& target, const std::optional<Version>& last);
    // The conflict with what is at target now, read whole to be shown.
    static FileError conflictAt(const QString& target, const std::optional<Version>& last);
    // The stamp of target when it holds the bytes hashed as digest (likely: those bytes, when at
    // hand, to be compared rather than hashed again); a conflict when anything else is there.
    static std::expected<Stamp, FileError> stampOfWritten(
        const QString& target, const QByteArray& digest, QByteArrayView likely = {});

    State state() const;
    // Lets go of the text unless a save needs it to put mixed line endings back.
    static void dropText(std::optional<DecodedText>& decoded);
    std::expected<bool, FileError> saveLocked(const QString& text, const QByteArray& bytes,
        const QByteArray& digest, std::optional<DecodedText> asWritten, const QString& target,
        const State& last, const std::function<bool()>& shouldCommit);
    // saveLocked for a text written as plain UTF-8 over the single-named file of the last
    // version: its bytes are checked, encoded and hashed once, piece by piece, on their way to the
    // temporary, never held whole, and what was put in place is known by its stamp, not read back.
    // Nothing, with nothing written, when a piece shows that the text is not written as itself.
    std::optional<std::expected<bool, FileError>> saveStreamed(const TextPieces& text,
        DecodedText asWritten, const FileAttributes& attributes, const QString& target,
        const State& last, const std::function<bool()>& shouldCommit);
    // The checks both kinds of save make before writing: the commit question, the location and
    // the disk still holding the last version.
    std::expected<void, FileError> checkBeforeWriting(const QString& target,
        const QString& destination, const State& last,
        const std::function<bool()>& shouldCommit) const;
    // A verified write: written is the version on disk now.
    void wrote(Version written, const QString& target);
    std::expected<void, FileError> checkLocation(
        const QString& target, const QString& destination) const;
    // Copies the file's bytes, whose digest is given, as they are read, never holding them whole;
    // a file of this program that holds the same bytes is linked instead.
    std::expected<void, FileError> backup(const QString& from, const QByteArray& digest) const;
    // Deletes the oldest backups in folder but the few kept.
    std::expected<void, FileError> pruned(const QString& folder) const;

    const QString m_url;
    mutable std::mutex m_lock;
    std::optional<Version> m_version; // guarded by m_lock
    QString m_destination; // guarded by m_lock
    std::optional<DecodedText> m_source; // guarded by m_lock
    bool m_keepsText = true; // guarded by m_lock
};

} // namespace wendroft
