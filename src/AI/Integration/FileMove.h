#pragma once

#include "Document/FileSystem.h"

#include <QString>

#include <expected>

namespace wendroft {

// Moves a file without ever replacing what is at the destination, even when something appears
// there after the caller's check: an existing destination fails with EEXIST and both files stay.
namespace FileMove {

// One atomic rename refusing an existing destination; across file systems, a copy into an
// exclusively created file, then the source removed.
[[nodiscard]] std::expected<void, SystemError> moveWithoutReplacing(
    const QString& from, const QString& to);

// The cross-file-system half: the destination is created exclusively (never through a link), the
// bytes copied and flushed, then the source unlinked. A failed copy leaves no destination behind.
[[nodiscard]] std::expected<void, SystemError> copyThenUnlink(
    const QString& from, const QString& to);

} // namespace FileMove
} // namespace wendroft
