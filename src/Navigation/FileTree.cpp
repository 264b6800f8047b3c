/*
 * Lists the folders and documents of a directory, orders them, respells paths under a root and
 * picks or creates free names, using POSIX calls directly. Paths are encoded by NativePath on the
 * way into those calls and decoded on the way back. uniquePath and createUnique walk the same
 * sequence of candidates, but only createUnique claims the name on disk.
 */
#include "Navigation/FileTree.h"

#include "Support/NativePath.h"

#include <QCollator>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendroft::FileTree {

namespace {

QString withSlash(const QString& path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

// Falls back to the path as given when realpath fails, as it does for an item that no longer
// exists.
QString resolved(const QString& path)
{
    char buffer[PATH_MAX];
    if (realpath(NativePath::encode(path).constData(), buffer) == nullptr)
        return path;
    return NativePath::decode(buffer);
}

bool exists(const QString& path)
{
    struct stat info
    {
    };
    return stat(NativePath::encode(path).constData(), &info) == 0;
}

// For base Note and extension md, n = 1 gives Note.md and n = 2 gives Note 2.md: the number goes
// before the extension.
QString candidate(
    const QString& folder, const QString& base, const std::optional<QString>& extension, int n)
{
    QString name = n == 1 ? base : base + u' ' + QString::number(n);
    if (extension)
        name += u'.' + *extension;
    return folder + u'/' + name;
}

// False when something is at the path already.
std::expected<bool, SystemError> create(const QString& path, ItemKind kind)
{
    const QByteArray encoded = NativePath::encode(path);
    if (kind == ItemKind::Folder) {
        if (mkdir(encoded.constData(), 0777) == 0)
            return true;
    } else {
        // O_EXCL makes the check and the creation one step, so an item that appeared since the
        // exists call yields EEXIST instead of being opened.
        const int fd = open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
            FileSystem::newFileMode());
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    if (errno == EEXIST)
        return false;
    return std::unexpected(SystemError { errno, path });
}

} // namespace

const QSet<QString>& markdownExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("md"), QStringLiteral("markdown"),
        QStringLiteral("mdown"), QStringLiteral("mkd"), QStringLiteral("txt") };
    return extensions;
}

const QSet<QString>& ignoredDirectories()
{
    static const QSet<QString> names { QStringLiteral("node_modules"), QStringLiteral("Pods"),
        QStringLiteral("DerivedData"), QStringLiteral("__pycache__"), QStringLiteral("venv") };
    return names;
}

bool isDocumentName(const QString& name)
{
    // A name without a dot gives -1 and is no document; a.b.MD is judged by md alone.
    const auto dot = name.lastIndexOf(u'.');
    return dot >= 0 && markdownExtensions().contains(name.mid(dot + 1).toLower());
}

QList<Entry> entries(const QString& folder)
{
    DIR* stream = opendir(NativePath::encode(folder).constData());
    if (stream == nullptr)
        return {};
    QList<Entry> result;
    while (const dirent* entry = readdir(stream)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info
        {
        };
        // Looked up relative to the open folder; an entry that vanished since it was read is
        // skipped.
        if (fstatat(dirfd(stream), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString name = NativePath::decode(entry->d_name);
        if (S_ISDIR(info.st_mode)) {
            if (!ignoredDirectories().contains(name))
                result.append({ name, true });
        } else if (isDocumentName(name)) {
            result.append({ name, false });
        }
    }
    closedir(stream);
    return result;
}

QCollator nameCollator()
{
    const QLocale locale = QLocale().language() == QLocale::C
        ? QLocale(QLocale::English, QLocale::UnitedStates)
        : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Names that differ only in case compare equal, so neither sorts first; the stable sort in
// FileNode::reload then leaves them in listing order.
bool displaysBefore(const Entry& a, const Entry& b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    // QCollator sets itself up lazily, so each thread keeps its own.
    thread_local const QCollator collator = nameCollator();
    return collator.compare(a.name, b.name) < 0;
}

QString rebased(const QString& path, const QString& root)
{
    // The slash keeps /w2/a.md from counting as inside /w. The root itself comes back unchanged.
    const QString prefix = withSlash(root);
    if (path.startsWith(prefix))
        return path;
    const QString resolvedPath = resolved(path);
    const QString resolvedPrefix = withSlash(resolved(root));
    // With root /w linking to /data/w, the path /data/w/a.md becomes /w/ plus a.md.
    if (resolvedPath.startsWith(resolvedPrefix))
        return prefix + resolvedPath.mid(resolvedPrefix.size());
    return path;
}

QString uniquePath(
    const QString& folder, const QString& base, const std::optional<QString>& extension)
{
    for (int n = 1;; ++n) {
        QString path = candidate(folder, base, extension, n);
        if (!exists(path))
            return path;
    }
}

std::expected<QString, SystemError> createUnique(const QString& folder, const QString& base,
    const std::optional<QString>& extension, ItemKind kind)
{
    for (int n = 1;; ++n) {
        QString path = candidate(folder, base, extension, n);
        if (exists(path))
            continue;
        const auto made = create(path, kind);
        // A failure other than a taken name ends the search, for instance a missing folder, where
        // the next candidates would fail alike.
        if (!made)
            return std::unexpected(made.error());
        if (*made)
            return path;
    }
}

} // namespace wendroft::FileTree
