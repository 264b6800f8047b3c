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

} // namespace EncodingDetector
} // namespace wendroft
