#include "Document/EncodingDetector.h"

#include "Document/StrictConverter.h"
#include "Document/TextFileFormat.h"

#include <QByteArrayView>
#include <QHash>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <memory>

namespace wendroft::EncodingDetector {

namespace {

// In this order; the order also settles ties.
constexpr std::array<const char*, 5> kSuggested = {
    TextEncoding::kGb18030,
    TextEncoding::kBig5,
    TextEncoding::kShiftJis,
    TextEncoding::kEucKr,
    TextEncoding::kWindows1252,
};

// Enough text for a judgement; detection never needs the whole of a large file.
constexpr qsizetype kSampleBytes = 64 * 1024;
// Below this ICU's detector is guessing (short texts); the byte scorer decides then.
constexpr int32_t kConfidentDetection = 50;

struct DetectorCloser
{
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// ICU's names for its confident answers among the suggested encodings, best first.
QList<QByteArray> confidentCandidates(QByteArrayView sample)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status))
        return {};
    ucsdet_setText(detector.get(), sample.data(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return {};
    QList<QByteArray> names;
    for (int32_t i = 0; i < count; ++i) {
        if (ucsdet_getConfidence(matches[i], &status) < kConfidentDetection)
            break;
        QByteArray name = ucsdet_getName(matches[i], &status);
        // ICU says ISO-8859-1 for Western text without C1 bytes, which reads the same in
        // Windows-1252.
        if (name.compare(TextEncoding::kLatin1, Qt::CaseInsensitive) == 0)
            name = TextEncoding::kWindows1252;
        for (const char* suggested : kSuggested) {
            if (name.compare(suggested, Qt::CaseInsensitive) == 0)
                names.append(suggested);
        }
    }
    return names;
}

struct Tally
{
    int common = 0;
    int rare = 0;
    void count(bool isCommon) { ++(isCommon ? common : rare); }
};

bool in(uchar byte, uchar low, uchar high)
{
    return byte >= low && byte <= high;
}

bool isAsciiLetter(uchar byte)
{
    return in(byte, 'A', 'Z') || in(byte, 'a', 'z');
}

// Counts the non-ASCII characters of bytes already known to be valid in the encoding as common
// (the frequent rows of the character set) or rare (the rest, which is what bytes of another
// encoding mostly land on).
Tally tally(const QByteArray& encoding, QByteArrayView sample)
{
    Tally tally;
    const auto byteAt
        = [&](qsizetype i) -> uchar { return i < sample.size() ? uchar(sample[i]) : 0; };
    for (qsizetype i = 0; i < sample.size();) {
        const uchar lead = byteAt(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const uchar trail = byteAt(i + 1);
        if (encoding == TextEncoding::kWindows1252) {
            const uchar previous = i > 0 ? byteAt(i - 1) : 0;
            const bool isLetter = (lead >= 0xC0 && lead != 0xD7 && lead != 0xF7) || lead == 0x83
                || lead == 0x8A || lead == 0x8C || lead == 0x8E || lead == 0x9A || lead == 0x9C
                || lead == 0x9E || lead == 0x9F;
            // Western text scatters single accented letters and marks among ASCII; other
            // encodings' characters come out as runs of them.
            tally.count((previous < 0x80 && trail < 0x80)
                || (isLetter && (isAsciiLetter(previous) || isAsciiLetter(trail))));
            ++i;
        } else if (encoding == TextEncoding::kShiftJis && in(lead, 0xA1, 0xDF)) {
            tally.count(false); // half-width katakana
            ++i;
        } else if (encoding == TextEncoding::kShiftJis) {
            // Symbols and kana, then the first level of kanji.
            tally.count(in(lead, 0x81, 0x84) || in(lead, 0x88, 0x98));
            i += in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC) ? 2 : 1;
        } else if (encoding == TextEncoding::kGb18030 && in(trail, 0x30, 0x39)) {
            tally.count(false); // four-byte sequence
            i += 4;
        } else if (encoding == TextEncoding::kGb18030) {
            // GB 2312's symbols and hanzi; the rest of GBK is mostly rare characters.
            tally.count((in(lead, 0xA1, 0xA3) || in(lead, 0xB0, 0xF7)) && trail >= 0xA1);
            i += 2;
        } else if (encoding == TextEncoding::kBig5) {
            // Symbols, then the frequent hanzi.
            tally.count(in(lead, 0xA1, 0xA3) || in(lead, 0xA4, 0xC6));
            i += 2;
        } else {
            // EUC-KR: symbols and Hangul; hanja and the other rows are rare in Korean text.
            tally.count(in(lead, 0xA1, 0xA3) || in(lead, 0xB0, 0xC8));
            i += 2;
        }
    }
    return tally;
}

// Text has no control characters but the white-space ones, and no NUL; binary data read as wide
// text is full of them.
bool isPlainText(const QString& text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t unit = c.unicode();
        const bool whiteSpace
            = unit == u'\t' || unit == u'\n' || unit == u'\v' || unit == u'\f' || unit == u'\r';
        return (unit < 0x20 && !whiteSpace) || (unit >= 0x7F && unit <= 0x9F) || unit == 0xFFFE
            || unit == 0xFFFF;
    });
}

struct NulCounts
{
    std::array<qsizetype, 4> atOffset {}; // NUL bytes by their offset within four-byte units
    qsizetype even() const { return atOffset[0] + atOffset[2]; }
    qsizetype odd() const { return atOffset[1] + atOffset[3]; }
};

NulCounts countNuls(QByteArrayView sample)
{
    NulCounts counts;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\0')
            ++counts.atOffset[i % 4];
    }
    return counts;
}

// The wide encodings the NULs point to, most likely first. UTF-32 leaves its top byte zero in
// every unit. In UTF-16 every Latin character has a NUL on one side of the pair and nearly nothing
// else does; bytes that also read as UTF-8 need NULs often enough that a stray one does not count.
QList<QByteArray> wideCandidates(QByteArrayView sample, qsizetype fileSize, bool readsAsUtf8)
{
    const NulCounts nuls = countNuls(sample);
    QList<QByteArray> candidates;
    const qsizetype quads = sample.size() / 4;
    if (fileSize % 4 == 0 && quads > 0) {
        if (nuls.atOffset[3] == quads)
            candidates.append(TextEncoding::kUtf32LE);
        if (nuls.atOffset[0] == quads)
            candidates.append(TextEncoding::kUtf32BE);
    }
    if (fileSize % 2 != 0)
        return candidates;
    const qsizetype pairs = sample.size() / 2;
    const auto wide = [&](qsizetype onSide, qsizetype offSide) {
        const qsizetype needed = readsAsUtf8 ? std::max<qsizetype>(1, pairs / 8) : 1;
        return onSide >= needed && offSide * 4 <= onSide;
    };
    if (wide(nuls.odd(), nuls.even()))
        candidates.append(TextEncoding::kUtf16LE);
    if (wide(nuls.even(), nuls.odd()))
        candidates.append(TextEncoding::kUtf16BE);
    return candidates;
}

// From -1 (only rare characters) to 1 (only common ones).
double plausibility(const QByteArray& encoding, QByteArrayView sample)
{
    const Tally counts = tally(encoding, sample);
    const int total = counts.common + counts.rare;
    return total == 0 ? -1.0 : double(counts.common - counts.rare) / total;
}

} // namespace

std::optional<Detection> detectWide(const QByteArray& bytes)
{
    // Whole units only, so that the NULs' offsets mean the same in the sample as in the file.
    const qsizetype length = qMin(bytes.size(), kSampleBytes);
    const QByteArrayView sample
        = QByteArrayView(bytes).first(length >= 4 ? length / 4 * 4 : length / 2 * 2);
    if (!sample.contains('\0'))
        return std::nullopt;
    const bool readsAsUtf8 = StrictConverter::toText(TextEncoding::kUtf8, bytes).has_value();
    for (const QByteArray& encoding : wideCandidates(sample, bytes.size(), readsAsUtf8)) {
        std::optional<QString> text = StrictConverter::toText(encoding, bytes);
        if (text && isPlainText(*text) && StrictConverter::toBytes(encoding, *text) == bytes)
            return Detection { encoding, std::move(*text) };
    }
    return std::nullopt;
}

std::optional<Detection> detect(const QByteArray& bytes)
{
    const QByteArrayView sample = QByteArrayView(bytes).first(qMin(bytes.size(), kSampleBytes));
    QHash<QByteArray, std::optional<QString>> tried;
    const auto lossless = [&](const QByteArray& encoding) -> const std::optional<QString>& {
        auto found = tried.find(encoding);
        if (found != tried.end())
            return *found;
        std::optional<QString> text = StrictConverter::toText(encoding, bytes);
        if (text && StrictConverter::toBytes(encoding, *text) != bytes)
            text.reset();
        return *tried.insert(encoding, std::move(text));
    };

    for (const QByteArray& encoding : confidentCandidates(sample)) {
        if (const auto& text = lossless(encoding))
            return Detection { encoding, *text };
    }

    std::optional<QByteArray> best;
    double bestScore = 0.0;
    for (const char* suggested : kSuggested) {
        const QByteArray encoding(suggested);
        if (!lossless(encoding))
            continue;
        const double score = plausibility(encoding, sample);
        if (score > bestScore) {
            best = encoding;
            bestScore = score;
        }
    }
    if (!best)
        return std::nullopt;
    return Detection { *best, *tried.value(*best) };
}

} // namespace wendroft::EncodingDetector
