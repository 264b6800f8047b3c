#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendroft {

// Files this process wrote and never writes again, known by the SHA-256 digest of their bytes:
// another copy of the same bytes in the program's data folder can be a second name of one,
// linked in an instant, instead of bytes copied again. Any thread may use it.
namespace OwnedCopies {

void add(const QByteArray& digest, const QString& path);
// The file is about to go or has gone.
void remove(const QString& path);
// A file named as holding bytes with the digest; it may have gone since.
std::optional<QString> find(const QByteArray& digest);

} // namespace OwnedCopies
} // namespace wendroft
