/*
 * Carries file names that are not valid UTF-8 through QString and QUrl by giving each stray byte a
 * code unit of its own. Paths come in through decode, or through fromUrl for a URL, and leave
 * through encode or url. In both directions ordinary text takes Qt's own conversion, and the
 * longer byte-by-byte route is kept for names that need it.
 */
#include "Support/NativePath.h"

#include <QFile>

namespace wendroft::NativePath {
namespace {

constexpr char16_t kRawByteBase = 0xDC00;
constexpr char16_t kReplacement = 0xFFFD;

bool isRawByte(char16_t unit)
{
    // The range starts at 0x80 because lower bytes are ASCII and always valid: the byte 0xE9 is
    // stored as U+DCE9.
    return unit >= kRawByteBase + 0x80 && unit <= kRawByteBase + 0xFF;
}

// The length of the valid UTF-8 sequence at the start of bytes, or 0 when it is not one (overlong
// forms, encoded surrogates and code points past U+10FFFF included).
qsizetype sequenceLength(QByteArrayView bytes)
{
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // The bounds test comes first, so a sequence cut off at the end gives 0 instead of reading
    // past the bytes.
    const auto continues
        = [&](qsizetype i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continues(1) || !continues(2))
            return 0;
        const unsigned char second = byte(1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continues(1) || !continues(2) || !continues(3))
            return 0;
        const unsigned char second = byte(1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

QByteArray encode(QStringView path)
{
    if (!hasRawBytes(path))
        return QFile::encodeName(path.toString());
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype start = 0;
    // The loop runs one step past the end to flush the text after the last raw byte: for the seven
    // units of "caf\xE9.md", i = 3 writes "caf" and E9, and i = 7 writes ".md".
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isRawByte(path[i].unicode()))
            continue;
        bytes += path.sliced(start, i - start).toUtf8();
        if (i < path.size())
            bytes += char(path[i].unicode() - kRawByteBase);
        start = i + 1;
    }
    return bytes;
}

QString decode(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString path;
    path.reserve(bytes.size());
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = sequenceLength(bytes.sliced(i));
        if (length > 0) {
            i += length;
            continue;
        }
        path += QString::fromUtf8(bytes.sliced(start, i - start));
        path += QChar(char16_t(kRawByteBase + static_cast<unsigned char>(bytes[i])));
        // Only the one bad byte is passed over, so the byte after it can still begin a valid
        // sequence.
        start = ++i;
    }
    path += QString::fromUtf8(bytes.sliced(start));
    return path;
}

bool hasRawBytes(QStringView path)
{
    for (const QChar unit : path) {
        if (isRawByte(unit.unicode()))
            return true;
    }
    return false;
}

QString shown(QStringView path)
{
    QString text = path.toString();
    for (QChar& unit : text) {
        if (isRawByte(unit.unicode()))
            unit = QChar(kReplacement);
    }
    return text;
}

QUrl url(const QString& path)
{
    if (!hasRawBytes(path))
        return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString fromUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    const QString path = url.toLocalFile();
    // toLocalFile puts U+FFFD where the URL's bytes are not UTF-8, so that sign sends the path
    // back to its encoded bytes; a real U+FFFD in a name decodes to itself there.
    if (!path.contains(kReplacement) || !url.host().isEmpty())
        return path;
    return decode(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

} // namespace wendroft::NativePath
