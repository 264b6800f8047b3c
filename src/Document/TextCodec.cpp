#include "Document/TextCodec.h"

#include "Document/EncodingDetector.h"
#include "Document/PlainUnits.h"
#include "Document/StrictConverter.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wendroft::TextCodec {

namespace {

struct ByteOrderMark
{
    QByteArrayView bytes;
    const char* encoding;
};

// Tested in this order: FF FE 00 00 (UTF-32) is taken as the UTF-16 mark it begins with.
constexpr ByteOrderMark kMarks[] = {
    { "\xEF\xBB\xBF", TextEncoding::kUtf8 },
    { "\xFF\xFE", TextEncoding::kUtf16LE },
    { "\xFE\xFF", TextEncoding::kUtf16BE },
};

QByteArray markFor(const QByteArray& encoding)
{
    if (encoding == TextEncoding::kUtf16LE)
        return QByteArrayLiteral("\xFF\xFE");
    if (encoding == TextEncoding::kUtf16BE)
        return QByteArrayLiteral("\xFE\xFF");
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

// The UTF-8 bytes of the text, a lone surrogate counted as the question mark it becomes.
qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            size += 1;
        } else if (c < 0x800) {
            size += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
            && text[i + 1].isLowSurrogate()) {
            size += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            size += 1;
        } else {
            size += 3;
        }
    }
    return size;
}

// The mark and the text in UTF-8, in a buffer of the size they take, filled piece by piece:
// encoding a large text whole reserves three bytes for each of its characters.
QByteArray toUtf8(QByteArrayView mark, QStringView text)
{
    QByteArray bytes;
    bytes.reserve(mark.size() + utf8Size(text));
    bytes.append(mark);
    TextCodec::forEachUtf8Piece(text, [&](QByteArrayView piece) {
        bytes.append(piece);
        return true;
    });
    return bytes;
}

bool isUtf16(const QByteArray& encoding)
{
    return encoding == TextEncoding::kUtf16LE || encoding == TextEncoding::kUtf16BE;
}

QLatin1StringView breakText(LineEnding ending)
{
    switch (ending) {
    case LineEnding::Crlf:
        return QLatin1StringView("\r\n");
    case LineEnding::Cr:
        return QLatin1StringView("\r");
    case LineEnding::Lf:
        break;
    }
    return QLatin1StringView("\n");
}

// The ending of every line break of a text, in order: one entry per LF of its normalised form.
QList<LineEnding> lineEndings(QStringView text)
{
    QList<LineEnding> endings;
    bool afterCr = false;
    for (const QChar c : text) {
        if (c == u'\n') {
            endings.append(afterCr ? LineEnding::Crlf : LineEnding::Lf);
            afterCr = false;
            continue;
        }
        if (afterCr)
            endings.append(LineEnding::Cr);
        afterCr = c == u'\r';
    }
    if (afterCr)
        endings.append(LineEnding::Cr);
    return endings;
}

constexpr int kNotUnique = -1;

// The lines that occur exactly once in [begin, end), mapped to their index; others map to
// kNotUnique.
QHash<QStringView, int> uniqueIndices(const QList<QStringView>& lines, int begin, int end)
{
    QHash<QStringView, int> indices;
    for (int i = begin; i < end; ++i) {
        auto found = indices.find(lines[i]);
        if (found == indices.end())
            indices.insert(lines[i], i);
        else
            *found = kNotUnique;
    }
    return indices;
}

// Where `wanted` next occurs after line `from`: among the next 32 lines, else where it stands when
// it occurs only once in the range; -1 when neither.
int findAhead(const QList<QStringView>& lines, int from, int end, QStringView wanted,
    const QHash<QStringView, int>& unique)
{
    constexpr int kWindow = 32;
    for (int j = from + 1; j < std::min(from + kWindow + 1, end); ++j) {
        if (lines[j] == wanted)
            return j;
    }
    const int only = unique.value(wanted, kNotUnique);
    return only > from ? only : -1;
}

// Gives each line of the new text the ending its counterpart had in the old text; inserted lines
// get the dominant ending. Lines are matched by a common prefix and suffix, then through the
// changed middle with a bounded look-ahead and the lines that occur once on each side.
QString restoreMixedLineEndings(
    const QString& text, const QString& original, const TextFileFormat& format)
{
    const QList<QStringView> newLines = QStringView(text).split(u'\n');
    const QList<QStringView> oldLines = QStringView(original).split(u'\n');
    const QList<LineEnding>& oldEndings = format.mixedLineEndings;
    const int n = int(newLines.size());
    const int m = std::min(int(oldEndings.size()) + 1, int(oldLines.size()));

    std::vector<LineEnding> endings(n > 1 ? n - 1 : 0, format.lineEnding);
    const auto copy = [&](int oldIndex, int newIndex) {
        if (newIndex < int(endings.size()) && oldIndex < int(oldEndings.size()))
            endings[newIndex] = oldEndings[oldIndex];
    };

    int prefix = 0;
    while (prefix < std::min(n, m) && newLines[prefix] == oldLines[prefix]) {
        copy(prefix, prefix);
        ++prefix;
    }
    int suffix = 0;
    if (prefix < n && prefix < m) {
        while (n - 1 - suffix >= prefix && m - 1 - suffix >= prefix
            && newLines[n - 1 - suffix] == oldLines[m - 1 - suffix]) {
            copy(m - 1 - suffix, n - 1 - suffix);
            ++suffix;
        }
    }

    const int oldEnd = m - suffix;
    const int newEnd = n - suffix;
    const QHash<QStringView, int> oldUnique = uniqueIndices(oldLines, prefix, oldEnd);
    const QHash<QStringView, int> newUnique = uniqueIndices(newLines, prefix, newEnd);
    int v = prefix;
    int w = prefix;
    while (v < oldEnd && w < newEnd) {
        if (newLines[w] != oldLines[v] && oldEnd - v != newEnd - w) {
            const int newFound = findAhead(newLines, w, newEnd, oldLines[v], newUnique);
            const int oldFound = findAhead(oldLines, v, oldEnd, newLines[w], oldUnique);
            if (newFound >= 0 && oldFound >= 0) {
                if (newFound - w < oldFound - v)
                    w = newFound;
                else
                    v = oldFound;
            } else if (newFound >= 0) {
                w = newFound;
            } else if (oldFound >= 0) {
                v = oldFound;
            }
        }
        copy(v, w);
        ++v;
        ++w;
    }

    QString result;
    result.reserve(text.size() + qsizetype(endings.size()));
    for (int i = 0; i < n; ++i) {
        result.append(newLines[i]);
        if (i < n - 1)
            result.append(breakText(endings[i]));
    }
    return result;
}

// Whether the text holds a CR, a NUL or a surrogate: one pass, which most texts, holding none,
// need alone. A save of a long document makes it, so it reads 32 units at a time.
bool holdsCrNulOrSurrogate(QStringView text)
{
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(short(u'\r'));
    const __m128i nul = _mm_setzero_si128();
    const __m128i topBits = _mm_set1_epi16(short(0xf800));
    const __m128i surrogate = _mm_set1_epi16(short(0xd800));
    const auto hits = [&](const char16_t* units) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(eight, cr), _mm_cmpeq_epi16(eight, nul)),
            _mm_cmpeq_epi16(_mm_and_si128(eight, topBits), surrogate));
    };
    for (; end - at >= 32; at += 32) {
        const __m128i found = _mm_or_si128(
            _mm_or_si128(hits(at), hits(at + 8)), _mm_or_si128(hits(at + 16), hits(at + 24)));
        if (_mm_movemask_epi8(found) != 0)
            return true;
    }
#endif
    for (; at != end; ++at) {
        if (*at == u'\r' || *at == 0 || (*at & 0xf800) == 0xd800)
            return true;
    }
    return false;
}

// The UTF-8 of a piece of text that writes as itself, in out (its room kept from piece to piece);
// false at the first carriage return, NUL or lone surrogate. Most of a Markdown text is runs of
// ASCII: they are checked and narrowed 8 units at a time, in the same pass.
bool encodeAsWritten(QStringView piece, QByteArray& out)
{
    constexpr qsizetype kLongestPerUnit = 3;
    constexpr qsizetype kBlock = 8;
    out.resize(piece.size() * kLongestPerUnit + 2 * kBlock);
    char* to = out.data();
    const char16_t* at = piece.utf16();
    const char16_t* const end = at + piece.size();
    while (at != end) {
#if defined(__SSE2__)
        if (end - at >= kBlock) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i zero = _mm_setzero_si128();
            const __m128i ascii
                = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xff80))), zero);
            const __m128i refused = _mm_or_si128(
                _mm_cmpeq_epi16(units, _mm_set1_epi16(short(u'\r'))), _mm_cmpeq_epi16(units, zero));
            if (copyPlainUnits(at, to, _mm_movemask_epi8(_mm_andnot_si128(refused, ascii))))
                continue;
        }
#endif
        const char16_t unit = *at++;
        if (unit == u'\r' || unit == 0)
            return false;
        if (unit < 0x80) {
            *to++ = char(unit);
        } else if (unit < 0x800) {
            *to++ = char(0xc0 | (unit >> 6));
            *to++ = char(0x80 | (unit & 0x3f));
        } else if (!QChar::isSurrogate(unit)) {
            *to++ = char(0xe0 | (unit >> 12));
            *to++ = char(0x80 | ((unit >> 6) & 0x3f));
            *to++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && at != end && QChar::isLowSurrogate(*at)) {
            const char32_t point = QChar::surrogateToUcs4(unit, *at++);
            *to++ = char(0xf0 | (point >> 18));
            *to++ = char(0x80 | ((point >> 12) & 0x3f));
            *to++ = char(0x80 | ((point >> 6) & 0x3f));
            *to++ = char(0x80 | (point & 0x3f));
        } else {
            return false;
        }
    }
    out.truncate(to - out.constData());
    return true;
}

} // namespace

std::optional<DecodedText> decode(const QByteArray& data)
{
    TextFileFormat format;
    QByteArrayView bytes(data);
    for (const ByteOrderMark& mark : kMarks) {
        if (bytes.startsWith(mark.bytes)) {
            format.hasBOM = true;
            format.encoding = mark.encoding;
            bytes = bytes.sliced(mark.bytes.size());
            break;
        }
    }

    std::optional<QString> text;
    if (!format.hasBOM) {
        if (auto wide = EncodingDetector::detectWide(data)) {
            format.encoding = wide->encoding;
            format.origin = EncodingOrigin::Guessed;
            text = std::move(wide->text);
        }
    }
    if (!text)
        text = StrictConverter::toText(format.encoding, bytes);
    if (!text) {
        if (isUtf16(format.encoding))
            return std::nullopt;
        // A UTF-8 mark followed by another encoding keeps hasBOM: the mark is written back.
        const QByteArray rest = bytes.toByteArray();
        if (auto detected = EncodingDetector::detect(rest)) {
            format.encoding = detected->encoding;
            format.origin = EncodingOrigin::Guessed;
            text = std::move(detected->text);
        } else {
            format.encoding = TextEncoding::kLatin1;
            format.origin = EncodingOrigin::Fallback;
            text = QString::fromLatin1(rest);
        }
    }

    return withLineEndings(std::move(*text), std::move(format));
}

DecodedText withLineEndings(QString text, TextFileFormat format)
{
    auto [normalized, dominant] = normalizeLineEndings(text);
    format.lineEnding = dominant;
    if (text.contains(u'\r')) {
        const QList<LineEnding> endings = lineEndings(text);
        if (std::any_of(
                endings.begin(), endings.end(), [&](LineEnding e) { return e != dominant; }))
            format.mixedLineEndings = endings;
    }
    return DecodedText { std::move(normalized), std::move(format) };
}

QByteArray encode(const QString& text, const TextFileFormat& format, const QString& preserving)
{
    QString withBreaks = normalizeLineEndings(text).first;
    if (!format.mixedLineEndings.isEmpty())
        withBreaks = restoreMixedLineEndings(withBreaks, preserving, format);
    else if (format.lineEnding != LineEnding::Lf)
        withBreaks.replace(u'\n', breakText(format.lineEnding));

    // UTF-8 is Qt's own: the strict converter gives the same bytes for every text it takes, and
    // falls back to this for the others, at several times the cost and memory.
    if (format.encoding != TextEncoding::kUtf8) {
        if (auto converted = StrictConverter::toBytes(format.encoding, withBreaks))
            return format.hasBOM ? markFor(format.encoding) + *converted : *converted;
    }
    return toUtf8(format.hasBOM ? markFor(TextEncoding::kUtf8) : QByteArray(), withBreaks);
}

bool forEachUtf8Piece(QStringView text, const std::function<bool(QByteArrayView)>& take)
{
    constexpr qsizetype kPiece = 64 * 1024;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = std::min(kPiece, text.size() - at);
        if (at + length < text.size() && text[at + length - 1].isHighSurrogate())
            --length; // a pair stays in one piece
        if (!take(text.sliced(at, length).toUtf8()))
            return false;
        at += length;
    }
    return true;
}

bool forEachUtf8Piece(const TextPieces& text, const std::function<bool(QByteArrayView)>& take)
{
    constexpr qsizetype kPiece = 64 * 1024;
    return text.readUnsplit(kPiece, [&](QStringView piece) { return take(piece.toUtf8()); });
}

// UTF-8 bytes read back start with no mark, hold no NUL for the wide detection to weigh, and
// give back every character of valid UTF-16; without CR, no line ending is told.
std::optional<DecodedText> decodedAsWritten(const QString& text, const TextFileFormat& format)
{
    if (!isPlainUtf8(format) || text.startsWith(QChar(0xfeff)))
        return std::nullopt;
    if (holdsCrNulOrSurrogate(text)
        && (text.contains(u'\r') || holdsNul(text) || !QStringView(text).isValidUtf16()))
        return std::nullopt;
    // Found free of NULs just above: a long text is not scanned for them again.
    DecodedText decoded;
    decoded.text = text;
    return decoded;
}

bool isPlainUtf8(const TextFileFormat& format)
{
    return format.encoding == TextEncoding::kUtf8 && !format.hasBOM
        && format.lineEnding == LineEnding::Lf && format.mixedLineEndings.isEmpty();
}

std::optional<bool> forEachUtf8PieceAsWritten(
    const TextPieces& text, const std::function<bool(QByteArrayView)>& take)
{
    constexpr qsizetype kPiece = 64 * 1024;
    if (text.mid(0, 1).startsWith(QChar(0xfeff)))
        return std::nullopt;
    bool asWritten = true;
    QByteArray encoded;
    const bool took = text.readUnsplit(kPiece, [&](QStringView piece) {
        asWritten = encodeAsWritten(piece, encoded);
        return asWritten && take(encoded);
    });
    if (!asWritten)
        return std::nullopt;
    return took;
}

std::pair<QString, LineEnding> normalizeLineEndings(const QString& text)
{
    if (!text.contains(u'\r'))
        return { text, LineEnding::Lf };
    qsizetype cr = 0;
    qsizetype crlf = 0;
    qsizetype lf = 0;
    QChar previous;
    for (const QChar c : text) {
        if (c == u'\r') {
            ++cr;
        } else if (c == u'\n') {
            if (previous == u'\r') {
                ++crlf;
                --cr;
            } else {
                ++lf;
            }
        }
        previous = c;
    }
    QString normalized = text;
    normalized.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    normalized.replace(u'\r', u'\n');
    LineEnding dominant = LineEnding::Lf;
    if (crlf > 0 && crlf >= lf && crlf >= cr)
        dominant = LineEnding::Crlf;
    else if (cr > lf)
        dominant = LineEnding::Cr;
    return { std::move(normalized), dominant };
}

bool holdsNul(QStringView text)
{
    return text.contains(QChar(u'\0'));
}

bool canEncode(const QString& text, const QByteArray& encoding)
{
    // UTF-8 holds every text but one with a lone surrogate, as the strict converter finds.
    if (encoding == TextEncoding::kUtf8)
        return QStringView(text).isValidUtf16();
    return StrictConverter::toBytes(encoding, text).has_value();
}

} // namespace wendroft::TextCodec

namespace wendroft {

DecodedText::DecodedText(QString text, TextFileFormat format)
    : text(std::move(text))
    , format(std::move(format))
    , holdsNul(TextCodec::holdsNul(this->text))
{ }

} // namespace wendroft
