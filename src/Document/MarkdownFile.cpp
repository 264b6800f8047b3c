/*
 * Reads a document from disk, remembers the version last seen, tells whether the disk still agrees
 * with it, and turns failures into messages. A read resolves symbolic links, takes a stamp, reads
 * the bytes, then takes a second stamp, and counts as a conflict when the two differ. The
 * resulting version carries a digest, a stamp and decoded text; later checks compare stamps first
 * where they can and read the bytes only when stamps disagree. The remembered version, destination
 * and source text share one lock, and file access happens before it is taken or on copies made
 * under it.
 */
#include "Document/MarkdownFile.h"

#include "Document/FileDigest.h"
#include "Document/StagedFile.h"
#include "Document/Utf8StreamDecoder.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"

#include <QDir>

#include <cerrno>

#include <sys/stat.h>

namespace wendroft {

QString MarkdownFile::FileError::localizationKey() const
{
    switch (kind) {
    case Kind::Unreadable:
        return QStringLiteral("error.unreadable");
    case Kind::Conflict:
        return QStringLiteral("banner.externalChange");
    case Kind::BackupFailed:
        return QStringLiteral("error.backupFailed");
    case Kind::AlreadyOpen:
        return QStringLiteral("error.alreadyOpen");
    case Kind::System:
        // With no document set, the failure did not come from a save, so a general key is used.
        // arguments() branches on the same condition; the two must stay in step, or a message gets
        // the wrong number of arguments.
        if (document.isEmpty())
            return QStringLiteral("error.fileSystem");
        switch (failure()) {
        case Failure::NoSpace:
            return QStringLiteral("error.save.noSpace");
        case Failure::NoPermission:
            return QStringLiteral("error.save.noPermission");
        case Failure::ReadOnlyDisk:
            return QStringLiteral("error.save.readOnlyDisk");
        case Failure::FolderGone:
            return QStringLiteral("error.save.folderGone");
        case Failure::Other:
            break;
        }
        return QStringLiteral("error.save.failed");
    case Kind::Cancelled:
        return QStringLiteral("error.cancelled");
    case Kind::EncodingChange:
        return QStringLiteral("error.encodingChange");
    case Kind::ReadOnly:
        return QStringLiteral("error.readOnly");
    }
    return {};
}

// The order and count have to suit the message that localizationKey() picks for the same error.
// For instance, ENOSPC while saving /home/a/notes.md gives "notes.md" and the folder "/home/a",
// while an unclassified code adds the system's own description as a third argument.
QStringList MarkdownFile::FileError::arguments() const
{
    switch (kind) {
    case Kind::Conflict:
    case Kind::Cancelled:
        return {};
    case Kind::System:
        if (document.isEmpty())
            return { FileSystem::fileName(path), cause.message() };
        if (failure() == Failure::Other)
            return { FileSystem::fileName(document), FileSystem::folderOf(document),
                cause.message() };
        return { FileSystem::fileName(document), FileSystem::folderOf(document) };
    case Kind::BackupFailed:
        // path may name a file the user has never seen, so the document's name is preferred when
        // forDocument() has set one.
        return { FileSystem::fileName(document.isEmpty() ? path : document), cause.message() };
    case Kind::Unreadable:
    case Kind::AlreadyOpen:
    case Kind::EncodingChange:
    case Kind::ReadOnly:
        break;
    }
    return { FileSystem::fileName(document.isEmpty() ? path : document) };
}

// Works on a copy, so kind, path and cause survive for toString() while the message for the user
// names the document.
MarkdownFile::FileError MarkdownFile::FileError::forDocument(const QString& documentPath) const
{
    FileError named = *this;
    named.document = documentPath;
    return named;
}

// Groups error numbers by what the user can do about them: a full disk and an exhausted quota read
// alike, as do a missing folder and a path component that is not a folder. Only cause.code is
// looked at, so the result means something only for errors that carry a cause.
MarkdownFile::FileError::Failure MarkdownFile::FileError::failure() const
{
    switch (cause.code) {
    case ENOSPC:
    case EDQUOT:
        return Failure::NoSpace;
    case EACCES:
    case EPERM:
        return Failure::NoPermission;
    case EROFS:
        return Failure::ReadOnlyDisk;
    case ENOENT:
    case ENOTDIR:
        return Failure::FolderGone;
    default:
        return Failure::Other;
    }
}

QString MarkdownFile::FileError::localizedDescription() const
{
    const QStringList args = arguments();
    return args.isEmpty() ? L(localizationKey()) : L(localizationKey(), false, args);
}

QString MarkdownFile::FileError::toString() const
{
    // Indexed by the value of ExternalChange::Kind, so the order must be that of the enumerators:
    // Modified is 0 and Unavailable is 3.
    static const char* const kChanges[] = { "modified", "none", "deleted", "unavailable" };
    QString text = localizationKey();
    if (kind == Kind::Conflict)
        text += QStringLiteral(" (%1)").arg(QLatin1StringView(kChanges[int(change.kind)]));
    if (!path.isEmpty())
        text += QStringLiteral(" ") + path;
    if (!document.isEmpty() && document != path)
        text += QStringLiteral(" for ") + document;
    if (kind == Kind::BackupFailed || kind == Kind::System)
        text += QStringLiteral(": ") + cause.toString();
    return text;
}

// The destination is resolved from m_url because url has already been moved from. This relies on
// m_url being declared before m_destination, since members are initialized in declaration order.
MarkdownFile::MarkdownFile(
    QString url, std::optional<Version> version, std::optional<DecodedText> source)
    : m_url(std::move(url))
    , m_version(std::move(version))
    , m_destination(FileSystem::resolveSymlinks(m_url))
    , m_source(std::move(source))
{ }

// Tries the streaming read first, which avoids holding the raw bytes beside the text. An empty
// result there is not a failure: it means the bytes need decoding as a whole, so the file is read
// a second time through readContents() and version().
std::expected<std::shared_ptr<MarkdownFile>, MarkdownFile::FileError> MarkdownFile::read(
    const QString& url)
{
    auto streamed = readDecoded(url);
    if (!streamed)
        return std::unexpected(streamed.error());
    std::optional<Version> read = std::move(*streamed);
    if (!read) {
        auto contents = readContents(url);
        if (!contents)
            return std::unexpected(contents.error());
        // The file can vanish between the two reads; opening then fails as for any missing file.
        if (!*contents)
            return std::unexpected(FileError::unreadable(url));
        read = version(**contents);
    }
    Version current = std::move(*read);
    if (!current.decoded)
        return std::unexpected(FileError::unreadable(url));
    // What a save killed in this folder left behind (as large as the document) goes now, not
    // only at the next save here.
    StagedFile::removeLeftovers(FileSystem::folderOf(FileSystem::resolveSymlinks(url)));
    // Copied before current is moved into the new object; with the order swapped, the source would
    // be taken from a moved-from version.
    std::optional<DecodedText> source = current.decoded;
    return std::make_shared<MarkdownFile>(url, std::move(current), std::move(source));
}

std::shared_ptr<MarkdownFile> MarkdownFile::saveAsTarget(
    const QString& url, const MarkdownFile* copying, std::optional<Version> expected)
{
    std::optional<DecodedText> source;
    if (copying) {
        if (const std::optional<Version> copied = copying->version())
            source = copied->decoded;
    }
    // A source is set even when there is nothing to copy from, so the new object starts with a
    // default text and format rather than none.
    if (!source)
        source = DecodedText {};
    return std::make_shared<MarkdownFile>(url, std::move(expected), std::move(source));
}

std::expected<std::optional<MarkdownFile::Stamp>, MarkdownFile::FileError> MarkdownFile::stamp(
    const QString& url)
{
    struct stat st
    {
    };
    if (::lstat(NativePath::encode(url).constData(), &st) != 0) {
        // A missing file, or a parent that is not a folder, is an ordinary answer here and not an
        // error; callers use it to tell a deleted or not yet created file from a failed call.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return std::unexpected(FileError::system({ errno, url }));
    }
    // Because lstat does not follow links, a symbolic link is refused here just like a folder or a
    // device. Callers that want the target resolve the path first.
    if (!S_ISREG(st.st_mode))
        return std::unexpected(FileError::unreadable(url));
    return stamp(st);
}

MarkdownFile::Stamp MarkdownFile::stamp(const struct stat& status)
{
    // The status-change time is kept beside the modification time because a program can set the
    // latter back with utimes, but doing so moves the former.
    return Stamp { { quint64(status.st_dev), quint64(status.st_ino) }, qint64(status.st_size),
        qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec),
        qint64(status.st_ctim.tv_sec), qint64(status.st_ctim.tv_nsec) };
}

std::expected<std::optional<MarkdownFile::DiskContents>, MarkdownFile::FileError>
MarkdownFile::readContents(const QString& url, const DiskContents* likely)
{
    const QString target = FileSystem::resolveSymlinks(url);
    const auto before = stamp(target);
    if (!before)
        return std::unexpected(before.error());
    if (!*before)
        return std::nullopt;
    auto data = FileSystem::readFile(target);
    if (!data)
        return std::unexpected(FileError::system(data.error()));
    const auto after = stamp(target);
    // A write or a retargeted link during the read: the bytes may be of neither version.
    if (!after || *after != *before || FileSystem::resolveSymlinks(url) != target)
        return std::unexpected(FileError::conflict(ExternalChange::unavailable()));
    // Comparing the bytes is cheaper than hashing them, and equal bytes have equal digests.
    QByteArray digest = likely && likely->data == *data ? likely->digest : FileDigest::of(*data);
    return DiskContents { std::move(*data), **before, std::move(digest) };
}

std::expected<std::optional<MarkdownFile::Version>, MarkdownFile::FileError>
MarkdownFile::readDecoded(const QString& url)
{
    // Small beside the decoded text, which is the one copy a large file should cost.
    constexpr qsizetype kChunkBytes = 64 * 1024;
    const QString target = FileSystem::resolveSymlinks(url);
    const auto before = stamp(target);
    if (!before)
        return std::unexpected(before.error());
    // Unlike readContents(), a missing file is an error here, since an empty result already means
    // that the bytes must be decoded whole.
    if (!*before)
        return std::unexpected(FileError::unreadable(url));
    FileDigest digest;
    std::optional<Utf8StreamDecoder> decoder;
    const auto read
        = FileSystem::readFileInChunks(target, kChunkBytes, [&](QByteArrayView chunk, qint64 size) {
              // The size is known only once the file is open, so the decoder is created with the
              // first chunk.
              if (!decoder)
                  decoder.emplace(size);
              digest.add(chunk);
              // A false from the decoder ends the read early, at which point the digest covers
              // only part of the file.
              return decoder->add(chunk);
          });
    if (!read)
        return std::unexpected(FileError::system(read.error()));
    const auto after = stamp(target);
    // A write or a retargeted link during the read: the bytes may be of neither version.
    if (!after || *after != *before || FileSystem::resolveSymlinks(url) != target)
        return std::unexpected(FileError::conflict(ExternalChange::unavailable()));
    // No decoder exists when no chunk arrived, as with an empty file; a fresh one of size 0 then
    // supplies the empty result.
    std::optional<DecodedText> decoded
        = decoder ? decoder->finish() : Utf8StreamDecoder(0).finish();
    if (!decoded)
        return std::nullopt;
    return Version { digest.result(), **before, std::move(decoded) };
}

std::expected<std::optional<MarkdownFile::DiskDigest>, MarkdownFile::FileError>
MarkdownFile::digestOnDisk(
    const QString& target, QByteArrayView likely, const QByteArray& likelyDigest)
{
    constexpr qsizetype kChunkBytes = 64 * 1024;
    const auto before = stamp(target);
    if (!before)
        return std::unexpected(before.error());
    if (!*before)
        return std::nullopt;
    FileDigest digest;
    // Bytes that have matched likely so far are hashed only once they stop matching.
    bool same = !likelyDigest.isEmpty();
    // Counts the leading bytes of likely that the file has matched. It grows only by chunks found
    // at that position, so it never exceeds likely.size() and sliced(matched) stays in range.
    qsizetype matched = 0;
    // Catches up on the hashing that was put off: the matched bytes equal the start of likely, so
    // they are hashed from there without rereading the file. It must run before the differing
    // chunk is added, or the digest would see the bytes out of order. Later calls do nothing.
    const auto stopMatching = [&] {
        if (same)
            digest.add(likely.first(matched));
        same = false;
    };
    const auto read
        = FileSystem::readFileInChunks(target, kChunkBytes, [&](QByteArrayView chunk, qint64) {
              if (same && likely.sliced(matched).startsWith(chunk)) {
                  matched += chunk.size();
                  return true;
              }
              stopMatching();
              digest.add(chunk);
              return true;
          });
    if (!read)
        return std::unexpected(FileError::system(read.error()));
    const auto after = stamp(target);
    // A write during the read: the bytes may be of neither version.
    if (!after || *after != *before)
        return std::unexpected(FileError::conflict(ExternalChange::unavailable()));
    // The file ended before likely did. With 100000 likely bytes and a file of 65536, the single
    // chunk matches, but 65536 is not 100000, so those bytes are hashed now instead of taking
    // likelyDigest.
    if (matched != likely.size())
        stopMatching();
    return DiskDigest { **before, same ? likelyDigest : digest.result() };
}

bool MarkdownFile::isUnchanged(
    const std::optional<Version>& last, const std::optional<DiskDigest>& disk)
{
    if (!disk)
        return !last;
    // Identity counts as well as content: a file replaced by another with the same bytes has a new
    // inode and is treated as changed.
    return last && last->digest == disk->digest && last->stamp.identity == disk->stamp.identity;
}

std::expected<bool, MarkdownFile::FileError> MarkdownFile::holds(
    const QString& target, const std::optional<Version>& last)
{
    const auto now = stamp(target);
    if (!now)
        return std::unexpected(now.error());
    if (!*now)
        return !last;
    if (last && last->stamp == **now)
        return true;
    // A differing stamp proves no change of content, since touching the file is enough to cause
    // it, so the bytes decide.
    const auto disk = digestOnDisk(target);
    if (!disk)
        return std::unexpected(disk.error());
    return isUnchanged(last, *disk);
}

MarkdownFile::FileError MarkdownFile::conflictAt(
    const QString& target, const std::optional<Version>& last)
{
    const auto disk = readContents(target);
    // When the disk cannot be read, that error is returned in place of a conflict.
    if (!disk)
        return disk.error();
    ExternalChange found = change(last, *disk);
    // Put back meanwhile: the file moved under the save all the same.
    if (found.kind == ExternalChange::Kind::None)
        found = ExternalChange::unavailable();
    return FileError::conflict(std::move(found));
}

MarkdownFile::Version MarkdownFile::version(const DiskContents& contents)
{
    return Version { contents.digest, contents.stamp, TextCodec::decode(contents.data) };
}

MarkdownFile::ExternalChange MarkdownFile::change(
    const std::optional<Version>& last, const std::optional<DiskContents>& disk)
{
    // Nothing on disk is a deletion only if a version was seen before; for a new file it is the
    // expected state.
    if (!disk)
        return last ? ExternalChange::deleted() : ExternalChange::none();
    // Size and times are left out: touching a file is no change, replacing it is.
    if (last && last->digest == disk->digest && last->stamp.identity == disk->stamp.identity)
        return ExternalChange::none();
    return ExternalChange::modified(version(*disk));
}

// Equal resolved paths are enough, even for a file that does not exist yet. Otherwise device and
// inode are compared, so two hard links to one file count as the same location. A path that is
// missing or cannot be stamped gives false.
bool MarkdownFile::sameLocation(const QString& first, const QString& second)
{
    const QString a = FileSystem::resolveSymlinks(first);
    const QString b = FileSystem::resolveSymlinks(second);
    if (a == b)
        return true;
    const auto stampA = stamp(a);
    const auto stampB = stamp(b);
    if (!stampA || !*stampA || !stampB || !*stampB)
        return false;
    return (*stampA)->identity == (*stampB)->identity;
}

// Copies all three fields under one lock, so they belong together; separate calls to version() and
// destination() could fall on either side of an adopt().
MarkdownFile::State MarkdownFile::state() const
{
    const std::lock_guard lock(m_lock);
    return { m_version, m_destination, m_source };
}

std::optional<MarkdownFile::Version> MarkdownFile::version() const
{
    const std::lock_guard lock(m_lock);
    return m_version;
}

QString MarkdownFile::destination() const
{
    const std::lock_guard lock(m_lock);
    return m_destination;
}

std::optional<DecodedText> MarkdownFile::source() const
{
    const std::lock_guard lock(m_lock);
    return m_source;
}

MarkdownFile::ExternalChange MarkdownFile::checkExternalChange() const
{
    const State last = state();
    const QString resolved = FileSystem::resolveSymlinks(m_url);
    // The stamp shortcut applies only while the path still leads to the same place. After a link
    // is retargeted, the file is read and compared in full.
    if (resolved == last.destination) {
        const auto now = stamp(resolved);
        if (!now)
            return ExternalChange::unavailable();
        if (!*now && !last.version)
            return ExternalChange::none();
        // The same stamp: nothing to read.
        if (*now && last.version && last.version->stamp == **now)
            return ExternalChange::none();
    }
    // Reached after a mere touch too, which change() then reports as none. The new stamp is not
    // stored here, so such a file is read again on each check until a version is adopted.
    const auto disk = readContents(m_url);
    if (!disk)
        return ExternalChange::unavailable();
    return change(last.version, *disk);
}

void MarkdownFile::adopt(Version version)
{
    // Resolved before locking, because it goes to the file system and the lock is not held across
    // that.
    const QString destination = FileSystem::resolveSymlinks(m_url);
    const std::lock_guard lock(m_lock);
    m_version = std::move(version);
    m_destination = destination;
    // Once releaseText() has run, each newly adopted version is stripped as well, so saves do not
    // bring the text back into memory.
    if (!m_keepsText)
        dropText(m_version->decoded);
}

void MarkdownFile::releaseText()
{
    const std::lock_guard lock(m_lock);
    m_keepsText = false;
    if (m_version)
        dropText(m_version->decoded);
    dropText(m_source);
}

// Called with m_lock held. Only the text is cleared: the optional stays set and keeps its format,
// which later saves still encode with.
void MarkdownFile::dropText(std::optional<DecodedText>& decoded)
{
    if (decoded && decoded->format.mixedLineEndings.isEmpty())
        decoded->text = QString();
}

bool MarkdownFile::matches(const Version& version) const
{
    const std::lock_guard lock(m_lock);
    // Times are not compared, so a version that differs only by a touch still matches. Without a
    // current version the answer is false.
    return m_version && m_version->digest == version.digest
        && m_version->stamp.identity == version.stamp.identity;
}

} // namespace wendroft
