#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

// A read-only pack of web assets: one data file holding every entry's stored bytes, and a JSON
// index of path -> {offset, length, originalLength, compressed}. Compressed entries are raw
// DEFLATE. The data file stays memory-mapped while the pack lives. Safe to read from any thread.
class AssetPack
{
public:
    struct Entry
    {
        qint64 offset = 0;
        qint64 length = 0;
        qint64 originalLength = 0;
        bool compressed = false;
    };

    static constexpr qint64 kMaxOriginalLength = 16 * 1024 * 1024;

    // nullptr when either file cannot be read or the index does not decode.
    [[nodiscard]] static std::unique_ptr<AssetPack> load(
        const QString& dataPath, const QString& indexPath);
    AssetPack(const AssetPack&) = delete;
    AssetPack& operator=(const AssetPack&) = delete;

    const Entry* entry(const QString& path) const;
    // The asset's bytes; std::nullopt when the entry lies outside the data or does not inflate
    // to exactly its original length.
    [[nodiscard]] std::optional<QByteArray> extract(const Entry& entry) const;

    // Raw DEFLATE data that must inflate to exactly originalLength bytes, no more, no less.
    [[nodiscard]] static std::optional<QByteArray> inflateRaw(
        QByteArrayView stored, qint64 originalLength);
    // The decoded index, or std::nullopt when any entry lacks a key or has the wrong type.
    [[nodiscard]] static std::optional<QHash<QString, Entry>> decodeIndex(const QByteArray& json);

private:
    AssetPack() = default;
    QByteArrayView data() const;

    QFile m_file;
    const uchar* m_mapped = nullptr;
    QByteArray m_read; // the data when it could not be mapped (an empty file, for one)
    QHash<QString, Entry> m_index;
};

} // namespace wendroft
