#include "Document/MarkdownFile.h"

#include "Document/FileAttributes.h"
#include "Document/FileDigest.h"
#include "Document/OwnedCopies.h"
#include "Document/StagedFile.h"
#include "Support/NativePath.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace wendroft {

namespace {

constexpr int kKeptBackups = 5;
constexpr qsizetype kMaxNameBytes = 255; // NAME_MAX of the common Linux file systems

using Verify = std::function<std::expected<void, MarkdownFile::FileError>()>;

// Saves of one path inside this process take turns; there is no coordination between processes.
std::shared_ptr<std::mutex> pathLock(const QString& path)
{
    static std::mutex registryLock;
    static QHash<QString, std::weak_ptr<std::mutex>> registry; // guarded by registryLock
    const std::lock_guard guard(registryLock);
    registry.removeIf([](const auto& entry) { return entry.value().expired(); });
    std::shared_ptr<std::mutex> lock = registry.value(path).lock();
    if (!lock) {
        lock = std::make_shared<std::mutex>();
        registry.insert(path, lock);
    }
    return lock;
}

// Seconds since 1970 as "%020.6f" would write them in the C locale, whatever the process's locale.
QString backupTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return QStringLiteral("%1.%2")
        .arg(qint64(now.tv_sec), 13, 10, QChar(u'0'))
        .arg(qint64(now.tv_nsec / 1000), 6, 10, QChar(u'0'));
}

// The time a backup's name begins with; names without one sort before every backup.
double timeInName(const QString& name)
{
    constexpr qsizetype kTimeLength = 20;
    if (name.size() <= kTimeLength || name[kTimeLength] != u'-')
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double seconds = QStringView(name).first(kTimeLength).toDouble(&ok);
    return ok ? seconds : -std::numeric_limits<double>::infinity();
}

qsizetype utf8Length(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// The file name, shortened where needed so that prefix + name fits a file name's 255 bytes; the
// extension is kept.
QString fittedName(const QString& prefix, const QString& name)
{
    const qsizetype room = kMaxNameBytes - prefix.toUtf8().size();
    if (name.toUtf8().size() <= room)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (extension.toUtf8().size() >= room)
        extension.clear();
    const qsizetype stemRoom = room - extension.toUtf8().size();
    QString stem;
    qsizetype used = 0;
    for (const char32_t codePoint :
        QStringView(name).first(name.size() - extension.size()).toUcs4()) {
        used += utf8Length(codePoint);
        if (used > stemRoom)
            break;
        stem += QString::fromUcs4(&codePoint, 1);
    }
    return stem + extension;
}

// Deletes the oldest backups, by the time in their names, until at most `keep` are left.
void prune(const QString& folder, QStringList names, int keep)
{
    std::stable_sort(names.begin(), names.end(),
        [](const QString& a, const QString& b) { return timeInName(a) < timeInName(b); });
    for (qsizetype i = 0; i < names.size() - keep; ++i)
        ::unlink(NativePath::encode(folder + u'/' + names[i]).constData());
}

// Replaces the file with a temporary that carries what the file is besides its bytes, or writes a
// hard-linked file in place, since a new file would leave its other names with the old text.
std::expected<void, MarkdownFile::FileError> replaceFile(
    const QByteArray& bytes, const QString& target, const Verify& verify)
{
    using FileError = MarkdownFile::FileError;
    const auto attributes = FileAttributes::of(target);
    if (!attributes)
        return std::unexpected(FileError::system(attributes.error()));
    if (attributes->linkCount() > 1) {
        // What a write that fails half-way puts back.
        const auto previous = FileSystem::readFile(target);
        if (!previous)
            return std::unexpected(FileError::system(previous.error()));
        if (auto verified = verify(); !verified)
            return verified;
        if (auto written = FileSystem::overwriteInPlace(target, bytes, *previous); !written)
            return std::unexpected(FileError::system(written.error()));
        return {};
    }
    auto staged = StagedFile::write(FileSystem::folderOf(target), bytes, *attributes);
    if (!staged)
        return std::unexpected(FileError::system(staged.error()));
    if (auto verified = verify(); !verified)
        return verified;
    if (auto replaced = staged->replace(target); !replaced)
        return std::unexpected(FileError::system(replaced.error()));
    return {};
}

std::expected<void, MarkdownFile::FileError> createFile(
    const QByteArray& bytes, const QString& target, const Verify& verify)
{
    using FileError = MarkdownFile::FileError;
    auto staged = StagedFile::write(FileSystem::folderOf(target), bytes, FileSystem::newFileMode());
    if (!staged)
        return std::unexpected(FileError::system(staged.error()));
    if (auto verified = verify(); !verified)
        return verified;
    auto created = staged->createExclusively(target);
    if (created)
        return {};
    if (created.error().code != EEXIST)
        return std::unexpected(FileError::system(created.error()));
    // Someone else's file appeared at the path: it is not ours to replace.
    const auto there = MarkdownFile::readContents(target);
    if (!there || !*there)
        return std::unexpected(FileError::conflict(MarkdownFile::ExternalChange::unavailable()));
    return std::unexpected(FileError::conflict(
        MarkdownFile::ExternalChange::modified(MarkdownFile::version(**there))));
}

} // namespace

std::expected<bool, MarkdownFile::FileError> MarkdownFile::save(
    const QString& text, const std::function<bool()>& shouldCommit, EncodingChange encodingChange)
{
    Q_ASSERT(shouldCommit);
    const State last = state();
    const QString target = FileSystem::resolveSymlinks(m_url);
    DecodedText base;
    if (last.source)
        base = *last.source;
    else if (last.version && last.version->decoded)
        base = *last.version->decoded;

    // A guessed encoding may be wrong; writing the whole file as UTF-8 because of one new character
    // would turn every byte of a wrong guess into garbage for good.
    if (encodingChange == EncodingChange::Refuse && base.format.origin != EncodingOrigin::Declared
        && !TextCodec::canEncode(text, base.format.encoding))
        return std::unexpected(FileError { FileError::Kind::EncodingChange, m_url, {}, {} });

    std::optional<DecodedText> asWritten = TextCodec::decodedAsWritten(text, base.format);
    // Only a new file gets its folder made: a document whose folder went away is not to bring
    // it back by itself.
    if (!last.version) {
        if (auto made = FileSystem::makeFolders(FileSystem::folderOf(target)); !made)
            return std::unexpected(FileError::system(made.error()));
    }
    StagedFile::removeLeftovers(FileSystem::folderOf(target));

    const std::shared_ptr<std::mutex> lock = pathLock(target);
    const std::lock_guard guard(*lock);
    if (asWritten && last.version) {
        // A file with other names is written in place, from bytes held whole.
        if (const auto attributes = FileAttributes::of(target);
            attributes && attributes->linkCount() == 1) {
            if (auto streamed = saveStreamed(
                    TextPieces(text), *asWritten, *attributes, target, last, shouldCommit))
                return *streamed;
        }
    }
    const QByteArray bytes = TextCodec::encode(text, base.format, base.text);
    const QByteArray digest = FileDigest::of(bytes);
    return saveLocked(text, bytes, digest, std::move(asWritten), target, last, shouldCommit);
}

std::expected<bool, MarkdownFile::FileError> MarkdownFile::save(const TextPieces& text,
    const std::function<bool()>& shouldCommit, EncodingChange encodingChange)
{
    if (text.isWhole())
        return save(text.whole(), shouldCommit, encodingChange);
    const State last = state();
    bool keepsText = false;
    {
        const std::lock_guard guard(m_lock);
        keepsText = m_keepsText;
    }
    const TextFileFormat format = last.source   ? last.source->format
        : last.version && last.version->decoded ? last.version->decoded->format
                                                : TextFileFormat();
    // Only a plain UTF-8 file that stays so, over its single name, takes the pieces as they come;
    // the text read back is not kept, as the file lets go of it after every save.
    if (last.version && !keepsText && TextCodec::isPlainUtf8(format)) {
        const QString target = FileSystem::resolveSymlinks(m_url);
        StagedFile::removeLeftovers(FileSystem::folderOf(target));
        const std::shared_ptr<std::mutex> lock = pathLock(target);
        const std::lock_guard guard(*lock);
        if (const auto attributes = FileAttributes::of(target);
            attributes && attributes->linkCount() == 1) {
            if (auto streamed
                = saveStreamed(text, DecodedText(), *attributes, target, last, shouldCommit))
                return *streamed;
        }
    }
    return save(text.joined(), shouldCommit, encodingChange);
}

std::expected<void, MarkdownFile::FileError> MarkdownFile::checkBeforeWriting(const QString& target,
    const QString& destination, const State& last, const std::function<bool()>& shouldCommit) const
{
    if (!shouldCommit())
        return std::unexpected(FileError { FileError::Kind::Cancelled, m_url, {}, {} });
    if (auto located = checkLocation(target, destination); !located)
        return located;
    const auto unchanged = holds(target, last.version);
    if (!unchanged)
        return std::unexpected(unchanged.error());
    if (!*unchanged)
        return std::unexpected(conflictAt(target, last.version));
    return {};
}

std::optional<std::expected<bool, MarkdownFile::FileError>> MarkdownFile::saveStreamed(
    const TextPieces& text, DecodedText asWritten, const FileAttributes& attributes,
    const QString& target, const State& last, const std::function<bool()>& shouldCommit)
{
    using Result = std::expected<bool, FileError>;
    if (auto checked = checkBeforeWriting(target, last.destination, last, shouldCommit); !checked)
        return Result(std::unexpected(checked.error()));

    auto staged = StagedFile::write(FileSystem::folderOf(target), QByteArray(), attributes);
    if (!staged)
        return Result(std::unexpected(FileError::system(staged.error())));
    FileDigest hashing;
    std::optional<SystemError> unwritten;
    const std::optional<bool> streamed
        = TextCodec::forEachUtf8PieceAsWritten(text, [&](QByteArrayView piece) {
              hashing.add(piece);
              if (auto appended = staged->append(piece); !appended) {
                  unwritten = appended.error();
                  return false;
              }
              return true;
          });
    // The text is written another way; the temporary goes with `staged`.
    if (!streamed)
        return std::nullopt;
    if (unwritten)
        return std::unexpected(FileError::system(*unwritten));
    const QByteArray digest = hashing.result();
    // The temporary goes with `staged`: the file is not touched.
    if (last.version->digest == digest) {
        const std::lock_guard guard(m_lock);
        m_source.reset();
        return false;
    }
    if (auto flushed = staged->flush(); !flushed)
        return std::unexpected(FileError::system(flushed.error()));
    const auto made = staged->status();
    if (!made)
        return std::unexpected(FileError::system(made.error()));
    if (auto backedUp = backup(target, last.version->digest); !backedUp)
        return std::unexpected(backedUp.error());
    if (auto checked = checkBeforeWriting(target, target, last, shouldCommit); !checked)
        return std::unexpected(checked.error());
    if (auto replaced = staged->replace(target); !replaced)
        return std::unexpected(FileError::system(replaced.error()));

    // The temporary's own file, not written since it was flushed, is what the target is: its
    // bytes are the ones just hashed. Anything else there is read to be told apart.
    const auto now = stamp(target);
    if (!now)
        return std::unexpected(now.error());
    if (!*now)
        return std::unexpected(FileError::conflict(ExternalChange::deleted()));
    const Stamp ours = stamp(*made);
    Stamp found = **now;
    if (found.identity != ours.identity || found.size != ours.size
        || found.modifiedSeconds != ours.modifiedSeconds
        || found.modifiedNanoseconds != ours.modifiedNanoseconds) {
        const auto readBack = stampOfWritten(target, digest);
        if (!readBack)
            return std::unexpected(readBack.error());
        found = *readBack;
    }
    wrote(Version { digest, found, std::move(asWritten) }, target);
    return true;
}

std::expected<MarkdownFile::Stamp, MarkdownFile::FileError> MarkdownFile::stampOfWritten(
    const QString& target, const QByteArray& digest, QByteArrayView likely)
{
    const auto readBack
        = likely.isNull() ? digestOnDisk(target) : digestOnDisk(target, likely, digest);
    if (!readBack)
        return std::unexpected(readBack.error());
    if (!*readBack)
        return std::unexpected(FileError::conflict(ExternalChange::deleted()));
    if ((*readBack)->digest != digest)
        return std::unexpected(conflictAt(target, Version { digest, (*readBack)->stamp, {} }));
    return (*readBack)->stamp;
}

std::expected<bool, MarkdownFile::FileError> MarkdownFile::saveLocked(const QString& text,
    const QByteArray& bytes, const QByteArray& digest, std::optional<DecodedText> asWritten,
    const QString& target, const State& last, const std::function<bool()>& shouldCommit)
{
    if (auto checked = checkBeforeWriting(target, last.destination, last, shouldCommit); !checked)
        return std::unexpected(checked.error());
    // The disk holds the last version: a file is there exactly when there is one.
    const bool replacing = last.version.has_value();
    if (last.version && last.version->digest == digest) {
        const std::lock_guard guard(m_lock);
        m_source.reset();
        return false;
    }
    if (replacing) {
        if (auto backedUp = backup(target, last.version->digest); !backedUp)
            return std::unexpected(backedUp.error());
    }

    const Verify verify = [&]() -> std::expected<void, FileError> {
        return checkBeforeWriting(target, target, last, shouldCommit);
    };
    const auto committed
        = replacing ? replaceFile(bytes, target, verify) : createFile(bytes, target, verify);
    if (!committed)
        return std::unexpected(committed.error());

    // What was just written is hashed once, before the write. The version keeps the very text it
    // was written from, shared with the editor's snapshot, not a decoded copy beside it; only a
    // text that does not decode as itself is read back whole.
    Version written;
    if (asWritten) {
        const auto readBack = stampOfWritten(target, digest, bytes);
        if (!readBack)
            return std::unexpected(readBack.error());
        written = Version { digest, *readBack, std::move(asWritten) };
    } else {
        const DiskContents ours { bytes, {}, digest };
        const auto readBack = readContents(target, &ours);
        if (!readBack)
            return std::unexpected(readBack.error());
        if (!*readBack)
            return std::unexpected(FileError::conflict(ExternalChange::deleted()));
        written = version(**readBack);
        if (written.digest != digest)
            return std::unexpected(FileError::conflict(ExternalChange::modified(written)));
        if (written.decoded && written.decoded->text == text)
            written.decoded->text = text;
    }
    wrote(std::move(written), target);
    return true;
}

void MarkdownFile::wrote(Version written, const QString& target)
{
    const std::lock_guard guard(m_lock);
    m_version = std::move(written);
    m_destination = target;
    m_source.reset();
    if (!m_keepsText)
        dropText(m_version->decoded);
}

std::expected<void, MarkdownFile::FileError> MarkdownFile::checkLocation(
    const QString& target, const QString& destination) const
{
    if (destination == target && FileSystem::resolveSymlinks(m_url) == target)
        return {};
    // The file object now points elsewhere (a link was retargeted): what is there is not ours.
    const auto there = readContents(m_url);
    if (!there)
        return std::unexpected(there.error());
    if (!*there)
        return std::unexpected(FileError::conflict(ExternalChange::deleted()));
    return std::unexpected(FileError::conflict(ExternalChange::modified(version(**there))));
}

std::expected<void, MarkdownFile::FileError> MarkdownFile::backup(
    const QString& from, const QByteArray& digest) const
{
    constexpr qsizetype kChunkBytes = 64 * 1024;
    const auto failed = [&](const SystemError& cause) {
        return std::unexpected(FileError { FileError::Kind::BackupFailed, m_url, {}, cause });
    };
    const QByteArray pathDigest
        = QCryptographicHash::hash(NativePath::encode(from), QCryptographicHash::Sha256);
    const QString folder = FileSystem::applicationDataFolder() + QStringLiteral("/Backups/")
        + QString::fromLatin1(pathDigest.first(8).toHex());
    if (auto made = FileSystem::makeFolders(folder, 0700); !made)
        return failed(made.error());
    const QString prefix
        = backupTime() + u'-' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'-';
    const QString name = prefix + fittedName(prefix, FileSystem::fileName(from));
    // An old backup goes only once the new one holds its name, so that a backup that cannot be
    // written or placed costs none of them. A crash in between leaves one too many for a moment;
    // the next backup prunes it.
    StagedFile::removeLeftovers(folder);
    // A file of this program that holds these very bytes, never to be written again, gets the
    // backup's name too.
    if (const std::optional<QString> owned = OwnedCopies::find(digest); owned
        && ::link(NativePath::encode(*owned).constData(),
               NativePath::encode(folder + u'/' + name).constData())
            == 0)
        return pruned(folder);
    // The kernel copies the bytes where it can; else they are read here, which also tells a
    // failed read from a failed write.
    std::optional<StagedFile> staged;
    {
        auto copied = StagedFile::write(folder, QByteArray(), 0600);
        if (!copied)
            return failed(copied.error());
        if (copied->appendCopyOf(from))
            staged.emplace(std::move(*copied));
    }
    if (!staged) {
        auto written = StagedFile::write(folder, QByteArray(), 0600);
        if (!written)
            return failed(written.error());
        std::optional<SystemError> unwritten;
        const auto read
            = FileSystem::readFileInChunks(from, kChunkBytes, [&](QByteArrayView chunk, qint64) {
                  if (auto appended = written->append(chunk); !appended) {
                      unwritten = appended.error();
                      return false;
                  }
                  return true;
              });
        if (!read)
            return std::unexpected(FileError::system(read.error()));
        if (unwritten)
            return failed(*unwritten);
        staged.emplace(std::move(*written));
    }
    if (auto flushed = staged->flush(); !flushed)
        return failed(flushed.error());
    if (auto placed = staged->replace(folder + u'/' + name); !placed)
        return failed(placed.error());
    return pruned(folder);
}

std::expected<void, MarkdownFile::FileError> MarkdownFile::pruned(const QString& folder) const
{
    auto names = FileSystem::listFolder(folder);
    if (!names)
        return std::unexpected(
            FileError { FileError::Kind::BackupFailed, m_url, {}, names.error() });
    prune(folder, std::move(*names), kKeptBackups);
    return {};
}

} // namespace wendroft
