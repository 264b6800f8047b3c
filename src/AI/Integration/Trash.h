#pragma once

#include "AI/Core/ToolError.h"
#include "Document/FileSystem.h"

#include <QString>

#include <expected>
#include <optional>

namespace wendroft {

// The user's trash as freedesktop.org desktops keep it: the item in its "files" folder and a
// ".trashinfo" entry beside, in "info", that file managers use to show and restore it.
namespace Trash {

// Moves the item to the trash; where it went, when the platform says.
[[nodiscard]] std::expected<std::optional<QString>, SystemFailure> moveToTrash(const QString& path);

// Moves a trashed item back without replacing anything at the original path, then drops its
// ".trashinfo" entry so that no file manager offers to restore it again.
[[nodiscard]] std::expected<void, SystemError> restore(
    const QString& trashed, const QString& original);

} // namespace Trash
} // namespace wendroft
