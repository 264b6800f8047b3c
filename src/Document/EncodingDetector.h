#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendroft {

// Finds the legacy encoding of bytes that are not UTF-8, among GB 18030, Big5, Shift JIS, EUC-KR
// and Windows-1252. An answer is given only when the bytes convert without loss both ways, so the
// unchanged text writes back to the same bytes.
namespace EncodingDetector {

struct Detection
{
    QByteArray encoding;
    QString text;
};

[[nodiscard]] std::optional<Detection> detect(const QByteArray& bytes);

// UTF-32 or UTF-16 (either byte order) without a mark, told by where the NUL bytes of their
// Latin characters fall. Nothing for bytes without NULs, for NULs scattered as in binary data or
// too few to tell a stray NUL in UTF-8 from wide text, and for readings that are not plain text.
[[nodiscard]] std::optional<Detection> detectWide(const QByteArray& bytes);

} // namespace EncodingDetector
} // namespace wendroft
