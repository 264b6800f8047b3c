#pragma once

#include "Document/FileSystem.h"

#include <QCollator>
#include <QList>
#include <QSet>
#include <QString>

#include <expected>
#include <optional>

namespace wendroft {

// Which entries of a workspace folder are shown and in which order, how a path is spelled under
// the workspace root and how a fresh name is chosen. Paths are absolute local paths without a
// trailing "/". Pure functions over the file system, safe from any thread.
namespace FileTree {

// A shown entry of a folder.
struct Entry
{
    QString name;
    bool isDirectory = false;

    friend bool operator==(const Entry&, const Entry&) = default;
};

enum class ItemKind { Document, Folder };

// Lower-case extensions of the documents the workspace lists and indexes.
const QSet<QString>& markdownExtensions();
// Folder names never listed, watched or indexed (exact, case-sensitive).
const QSet<QString>& ignoredDirectories();

// True when the name's extension (after its last ".") is a document extension, in any case.
bool isDocumentName(const QString& name);

// The entries the sidebar may show, unsorted, in the order the folder lists them: no names
// starting with ".", no ignored folders, documents only among the files. Symbolic links are
// not followed, so a link counts as a document when its own name is one. An unreadable folder
// lists as empty.
QList<Entry> entries(const QString& folder);

// Compares names as a file browser orders them: case-insensitive, digits as numbers, in the
// user's language (English where the locale is plain C, which would sort by code).
QCollator nameCollator();

// True when a sorts before b: folders first, then names as a file browser orders them
// (case-insensitive, digits compared as numbers).
bool displaysBefore(const Entry& a, const Entry& b);

// The path spelled under the root when it lies inside the root once symbolic links are
// resolved; otherwise the path unchanged.
QString rebased(const QString& path, const QString& root);

// The first of "base", "base 2", "base 3", ... (each followed by "." and the extension when
// one is given) at which nothing exists in the folder.
QString uniquePath(
    const QString& folder, const QString& base, const std::optional<QString>& extension);

// Creates an empty document or a folder under the first free name, exclusively: a name that
// is taken meanwhile is passed over, never overwritten. Returns the new item's path.
[[nodiscard]] std::expected<QString, SystemError> createUnique(const QString& folder,
    const QString& base, const std::optional<QString>& extension, ItemKind kind);

} // namespace FileTree
} // namespace wendroft
