#pragma once

#include "AI/Core/ToolError.h"
#include "Document/MarkdownFile.h"

#include <QString>

#include <expected>
#include <optional>

namespace wendroft {

// How the assistant's paths meet the file system: containment decided by real paths, the names
// the model is shown, and the document and hidden-name rules. Paths are absolute local paths.
namespace WorkspacePaths {

// The path with "." and ".." components and repeated "/" removed, without asking the disk.
QString standardized(const QString& path);

// The path with symbolic links resolved by the system; the plain path where that fails.
QString realPath(const QString& path);

// True when the path lies in the folder once every symbolic link is resolved, also when its tail
// does not exist yet; a dangling link counts as the place it names.
bool isInside(const QString& path, const QString& folder);

// The path relative to the root when it lies inside it under any spelling of the root, else the
// path itself.
QString displayPath(const QString& path, const std::optional<QString>& root);

// True when a file location and a path name the same file: equal as written, or the same real
// path while something exists at the location.
bool refersTo(const QString& location, const QString& path);

// The extension after the last "." of the last component, lower-case; empty when there is none.
QString extension(const QString& path);
bool isDocument(const QString& path);
// Refuses a path that is not a document, quoting `name`.
[[nodiscard]] std::expected<void, ToolError> requireDocument(
    const QString& path, const QString& name);

// C0 and C1 controls (U+0000 to U+001F, U+007F to U+009F): the system would end a path at its
// NUL, and a line break hides what it names.
bool isControlCharacter(QChar c);
// Zero-width characters, the word joiner, the byte order mark and the direction controls: a name
// holding one looks like another name.
bool isInvisibleCharacter(QChar c);
// Refuses a path that holds a control or invisible character, showing each one as an escape.
[[nodiscard]] std::expected<void, ToolError> requireVisibleCharacters(const QString& path);
// Refuses a path of more components than any real folder tree needs.
[[nodiscard]] std::expected<void, ToolError> requireSaneDepth(const QString& relativePath);

// True when a component of the relative path starts with ".".
bool hasHiddenComponent(const QString& relativePath);

// The device and inode of the file the path leads to, links resolved; absent when none is there.
std::optional<MarkdownFile::Identity> identity(const QString& path);

// The text between curly double quotation marks.
QString quoted(const QString& text);

} // namespace WorkspacePaths
} // namespace wendroft
