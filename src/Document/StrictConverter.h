#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace wendroft {

// Conversions between bytes and text that refuse instead of substituting: any byte sequence the
// encoding does not define, and any character it cannot hold, makes the conversion fail.
namespace StrictConverter {

[[nodiscard]] std::optional<QString> toText(const QByteArray& encoding, QByteArrayView bytes);
[[nodiscard]] std::optional<QByteArray> toBytes(const QByteArray& encoding, const QString& text);

} // namespace StrictConverter
} // namespace wendroft
