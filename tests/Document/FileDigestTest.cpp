#include "Document/FileDigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The digest of the stored versions stays SHA-256 as it was, whole or fed in pieces.
TEST(FileDigest, IsTheSha256OfTheBytesWholeOrInPieces)
{
    QRandomGenerator random(7);
    for (const qsizetype size : { 0, 1, 55, 64, 65, 1000, 3 * 1024 * 1024 + 5 }) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        EXPECT_EQ(FileDigest::of(bytes), expected);
        FileDigest pieces;
        for (qsizetype at = 0; at < size; at += 4099)
            pieces.add(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4099, size - at)));
        EXPECT_EQ(pieces.result(), expected);
    }
}

} // namespace
} // namespace wendroft
