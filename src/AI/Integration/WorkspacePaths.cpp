/*
 * Resolves and compares the paths the assistant uses, and checks their names. `isInside` decides
 * containment by resolving both sides and comparing them at a "/" boundary, with
 * `resolvedWithTail` handling paths that do not fully exist. The `require` functions return an
 * error worded for the model, while the other checks return plain values.
 */
#include "AI/Integration/WorkspacePaths.h"

#include "Document/FileSystem.h"
#include "Navigation/FileTree.h"
#include "Support/NativePath.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cstdlib>

namespace wendroft::WorkspacePaths {

using namespace Qt::StringLiterals;

namespace {

// Links followed while resolving a dangling one; a longer chain is a loop and counts as outside.
constexpr int kMaxLinkDepth = 40;

// Real workspaces nest a handful of folders deep; a longer path is a runaway, and each of its
// levels would be a folder made on the user's disk by a single write.
constexpr qsizetype kMaxPathDepth = 32;

// The closing slash keeps "/work" from matching "/workshop" in prefix tests. The root "/" is left
// as it is, since "//" would match nothing.
QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The real path of the path's existing part with the missing tail appended as written.
std::optional<QString> resolvedWithTail(const QString& path, int depth)
{
    if (depth > kMaxLinkDepth)
        return std::nullopt;
    QString existing = standardized(path);
    QStringList tail;
    // Climbs to the nearest existing ancestor. With only "/w" on disk, "/w/a/b.md" leaves
    // `existing` as "/w" and `tail` as "a", "b.md"; prepending keeps the order. The slash count
    // ends the climb at a top-level name even if that is missing too.
    while (!FileSystem::itemExists(existing) && existing.count(u'/') >= 2) {
        tail.prepend(FileSystem::fileName(existing));
        existing = FileSystem::folderOf(existing);
    }
    QString base;
    char resolved[PATH_MAX];
    if (::realpath(NativePath::encode(existing).constData(), resolved)) {
        // `realpath` fails for a dangling link, which is why links are handled in the next branch.
        base = NativePath::decode(resolved);
    } else if (const QFileInfo link(existing); link.isSymLink()) {
        // The link's target may itself be missing or lead through more links, so it goes through
        // the same steps. If "/w/link" points to a missing "/x/new", then "/w/link/n.md" resolves
        // to "/x/new/n.md", which is outside "/w".
        const auto target = resolvedWithTail(link.symLinkTarget(), depth + 1);
        if (!target)
            return std::nullopt;
        base = *target;
    } else {
        base = existing;
    }
    if (tail.isEmpty())
        return base;
    return withSlash(base) + tail.join(u'/');
}

} // namespace

QString standardized(const QString& path)
{
    return QDir::cleanPath(path);
}

QString realPath(const QString& path)
{
    char resolved[PATH_MAX];
    if (::realpath(NativePath::encode(path).constData(), resolved))
        return NativePath::decode(resolved);
    return path;
}

bool isInside(const QString& path, const QString& folder)
{
    const QString root = realPath(folder);
    const std::optional<QString> resolved = resolvedWithTail(path, 0);
    // The folder itself counts as inside. A path that could not be resolved counts as outside.
    return resolved && (*resolved == root || resolved->startsWith(withSlash(root)));
}

QString displayPath(const QString& path, const std::optional<QString>& root)
{
    if (!root)
        return path;
    const QString prefix = withSlash(*root);
    const QString rebased = FileTree::rebased(path, *root);
    // The prefix ends in a slash, so a path equal to the root is not shortened to an empty string.
    if (rebased.startsWith(prefix))
        return rebased.mid(prefix.size());
    return path;
}

bool refersTo(const QString& location, const QString& path)
{
    if (standardized(location) == standardized(path))
        return true;
    // `realPath` returns its input on failure, so the existence test keeps this comparison to
    // locations that are really there.
    return FileSystem::itemExists(location) && realPath(location) == realPath(path);
}

QString extension(const QString& path)
{
    const QString name = FileSystem::fileName(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "a.tar.GZ" gives "gz", ".md" gives "md", and both "notes" and "notes." give an empty string.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

bool isDocument(const QString& path)
{
    return FileTree::isDocumentName(FileSystem::fileName(path));
}

std::expected<void, ToolError> requireDocument(const QString& path, const QString& name)
{
    if (isDocument(path))
        return {};
    return std::unexpected(ToolFailure {
        quoted(name) + u" is not a Markdown or text document (.md, .markdown, .txt)."_s });
}

bool isControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
}

bool isInvisibleCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x200B && u <= 0x200F) || (u >= 0x202A && u <= 0x202E) || u == 0x2060
        || (u >= 0x2066 && u <= 0x2069) || u == 0xFEFF;
}

std::expected<void, ToolError> requireVisibleCharacters(const QString& path)
{
    // A path with both kinds of character is reported as having a control character.
    const bool control = std::ranges::any_of(path, isControlCharacter);
    if (!control && !std::ranges::any_of(path, isInvisibleCharacter))
        return {};
    QString shown;
    for (const QChar c : path) {
        if (isControlCharacter(c) || isInvisibleCharacter(c))
            shown += u"\\u{"_s + QString::number(c.unicode(), 16).toUpper() + u'}';
        else
            shown += c;
    }
    if (control) {
        return std::unexpected(ToolFailure { quoted(shown)
            + u" contains a control character (such as a line break). Paths cannot contain "
              u"control characters."_s });
    }
    return std::unexpected(ToolFailure { quoted(shown)
        + u" contains an invisible character (such as a zero-width space or a direction mark). "
          u"Paths cannot contain invisible characters."_s });
}

std::expected<void, ToolError> requireSaneDepth(const QString& relativePath)
{
    // Empty parts are skipped, so "a//b/" counts as 2 levels. A depth of 32 passes and 33 is
    // refused.
    const qsizetype depth = relativePath.split(u'/', Qt::SkipEmptyParts).size();
    if (depth <= kMaxPathDepth)
        return {};
    return std::unexpected(ToolFailure { u"The path is nested too deeply ("_s
        + QString::number(depth) + u" levels). Paths can be at most "_s
        + QString::number(kMaxPathDepth) + u" levels deep."_s });
}

bool hasHiddenComponent(const QString& relativePath)
{
    const QStringList parts = relativePath.split(u'/', Qt::SkipEmptyParts);
    // Looks at folders as well as the file name: "a/.git/b" is hidden. A ".." component also
    // matches.
    return std::ranges::any_of(parts, [](const QString& part) { return part.startsWith(u'.'); });
}

std::optional<MarkdownFile::Identity> identity(const QString& path)
{
    const auto stamp = MarkdownFile::stamp(FileSystem::resolveSymlinks(path));
    // A failed lookup and a missing file both end up as no identity.
    if (!stamp || !*stamp)
        return std::nullopt;
    return (*stamp)->identity;
}

QString quoted(const QString& text)
{
    return u"“"_s + text + u"”"_s;
}

} // namespace wendroft::WorkspacePaths
