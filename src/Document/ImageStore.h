#pragma once

#include "Document/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace wendroft {

// Puts images pasted, dropped or inserted into a document in the "assets" folder beside it, under a
// name nothing else has. Runs on the calling thread; keeps no state.
namespace ImageStore {

struct Placed
{
    QString source; // "assets/<file name>", relative to the document's folder, not escaped
    QString alt;

    friend bool operator==(const Placed&, const Placed&) = default;
};

// Writes the image as "assets/image-yyyyMMdd-HHmmss[-n].ext". The name is claimed exclusively, so
// that images placed at the same moment, by this or another process, never overwrite each other.
[[nodiscard]] std::expected<Placed, SystemError> place(
    const QByteArray& data, const QString& ext, const QString& documentDirectory);
// The path of a file in the folder's "assets" folder (created when missing) that nothing
// occupied at the time of the call.
[[nodiscard]] std::expected<QString, SystemError> uniqueURL(
    const QString& name, const QString& ext, const QString& folder);
// The name as a safe file name: path separators, colons and line breaks become hyphens, dots and
// white space are trimmed from the ends, and "image" stands in for nothing.
[[nodiscard]] QString sanitized(const QString& name);

} // namespace ImageStore
} // namespace wendroft
