/*
 * Loads a pack of stored assets and hands out one asset's bytes at a time. Loading decodes the
 * JSON index first, then maps the data file or, failing that, reads it whole; a pack is returned
 * only when both steps succeed. A path leads to an entry, and extraction checks that entry against
 * the data before it copies or inflates the slice. Index decoding looks at types, not ranges, so a
 * negative or oversized offset passes loading and is turned down at extraction.
 */
#include "Platform/Web/AssetPack.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <zlib.h>

#include <cmath>

namespace wendroft {
namespace {

// Works on the value as a double, so 12.0 counts as 12 while 12.5 and 1e16 are refused. The bound
// lies below 2^53 (about 9.007e15), up to which a double holds integers exactly, and it keeps the
// cast in range. Negative numbers pass; extract() refuses them.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Larger than any file, and an exact integer: anything else is not an offset or a length.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

std::unique_ptr<AssetPack> AssetPack::load(const QString& dataPath, const QString& indexPath)
{
    QFile indexFile(indexPath);
    if (!indexFile.open(QIODevice::ReadOnly))
        return nullptr;
    auto index = decodeIndex(indexFile.readAll());
    if (!index)
        return nullptr;

    std::unique_ptr<AssetPack> pack(new AssetPack);
    pack->m_file.setFileName(dataPath);
    if (!pack->m_file.open(QIODevice::ReadOnly))
        return nullptr;
    // Zero bytes cannot be mapped, so an empty file goes to the read below, where 0 bytes read
    // match a size of 0.
    if (pack->m_file.size() > 0)
        pack->m_mapped = pack->m_file.map(0, pack->m_file.size());
    if (!pack->m_mapped) {
        pack->m_read = pack->m_file.readAll();
        if (pack->m_read.size() != pack->m_file.size())
            return nullptr;
    }
    pack->m_index = std::move(*index);
    return pack;
}

std::optional<QHash<QString, AssetPack::Entry>> AssetPack::decodeIndex(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QHash<QString, Entry> index;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        const QJsonObject fields = it.value().toObject();
        const auto offset = integerValue(fields.value(QLatin1String("offset")));
        const auto length = integerValue(fields.value(QLatin1String("length")));
        const auto originalLength = integerValue(fields.value(QLatin1String("originalLength")));
        const QJsonValue compressed = fields.value(QLatin1String("compressed"));
        if (!offset || !length || !originalLength || !compressed.isBool())
            return std::nullopt;
        index.insert(it.key(), Entry { *offset, *length, *originalLength, compressed.toBool() });
    }
    return index;
}

const AssetPack::Entry* AssetPack::entry(const QString& path) const
{
    const auto it = m_index.constFind(path);
    // Points into m_index, which load() fills once and nothing here changes later, so the pointer
    // holds while the pack lives.
    return it == m_index.constEnd() ? nullptr : &*it;
}

QByteArrayView AssetPack::data() const
{
    if (m_mapped)
        return QByteArrayView(m_mapped, m_file.size());
    return QByteArrayView(m_read);
}

std::optional<QByteArray> AssetPack::extract(const Entry& entry) const
{
    const QByteArrayView all = data();
    const qint64 size = all.size();
    // Subtracting from size avoids the overflow that offset + length could cause. With size 100
    // and offset 90, length 10 passes and 11 does not.
    if (entry.offset < 0 || entry.length < 0 || entry.offset > size
        || entry.length > size - entry.offset || entry.originalLength < 0
        || entry.originalLength > kMaxOriginalLength)
        return std::nullopt;
    const QByteArrayView stored = all.sliced(entry.offset, entry.length);
    if (!entry.compressed)
        return stored.toByteArray();
    return inflateRaw(stored, entry.originalLength);
}

std::optional<QByteArray> AssetPack::inflateRaw(QByteArrayView stored, qint64 originalLength)
{
    if (originalLength < 0 || originalLength > kMaxOriginalLength)
        return std::nullopt;
    // Left uninitialized because it is returned only when inflation has written all originalLength
    // bytes.
    QByteArray output(originalLength, Qt::Uninitialized);
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) // negative window bits: no zlib or gzip header
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.data()));
    stream.avail_in = static_cast<uInt>(stored.size());
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    int status = inflate(&stream, Z_FINISH);
    // A full buffer with the stream not at its end means the data inflates to more than promised.
    if ((status == Z_BUF_ERROR || status == Z_OK) && stream.avail_out == 0) {
        // The spare byte separates a stream that only has its end mark left to read from one with
        // more data. If 5 bytes were promised and the stream holds 6, the sixth lands in probe and
        // the result is refused even if the stream ends there.
        Bytef probe = 0;
        stream.next_out = &probe;
        stream.avail_out = 1;
        status = inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0)
            status = Z_BUF_ERROR;
    }
    const qint64 produced = static_cast<qint64>(stream.total_out);
    inflateEnd(&stream);
    // The length is checked as well as the end: a stream that ends properly after 3 bytes must not
    // pass for a promised 5.
    if (status != Z_STREAM_END || produced != originalLength)
        return std::nullopt;
    return output;
}

} // namespace wendroft
