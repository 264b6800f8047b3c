#include "Document/Utf8StreamDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace wendroft {

namespace {

constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");
constexpr qsizetype kMarkBytes = 3;

} // namespace

void Utf8StreamDecoder::ConverterCloser::operator()(UConverter* converter) const
{
    ucnv_close(converter);
}

Utf8StreamDecoder::Utf8StreamDecoder(qint64 expectedBytes)
{
    UErrorCode status = U_ZERO_ERROR;
    m_converter.reset(ucnv_open(TextEncoding::kUtf8, &status));
    if (U_SUCCESS(status)) {
        ucnv_setToUCallBack(
            m_converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    // UTF-8 never takes more UTF-16 units than bytes.
    if (U_FAILURE(status) || expectedBytes < 0 || expectedBytes > INT32_MAX / 2 - 1)
        giveUp();
    else
        m_text = QString(qsizetype(expectedBytes) + 1, Qt::Uninitialized);
}

Utf8StreamDecoder::~Utf8StreamDecoder() = default;

void Utf8StreamDecoder::giveUp()
{
    m_gaveUp = true;
    m_text = QString();
    m_head = QByteArray();
}

bool Utf8StreamDecoder::add(QByteArrayView chunk)
{
    if (m_gaveUp)
        return false;
    // A NUL may be the sign of UTF-16 or UTF-32 without a mark: the whole bytes tell.
    if (chunk.contains('\0')) {
        giveUp();
        return false;
    }
    if (!m_headDone) {
        // Only the mark's bytes wait: the rest of the chunk is never copied.
        const qsizetype taken = std::min(kMarkBytes - m_head.size(), chunk.size());
        m_head.append(chunk.first(taken));
        chunk = chunk.sliced(taken);
        if (m_head.size() < kMarkBytes)
            return true;
        m_headDone = true;
        // A UTF-16 mark (FF FE or FE FF) never starts valid UTF-8: the conversion refuses it.
        m_hasBOM = m_head.startsWith(kUtf8Mark);
        const QByteArray head = std::exchange(m_head, QByteArray());
        if (!convert(QByteArrayView(head).sliced(m_hasBOM ? kMarkBytes : 0), Input::Continues))
            return false;
    }
    return convert(chunk, Input::Continues);
}

bool Utf8StreamDecoder::convert(QByteArrayView bytes, Input input)
{
    const char* source = bytes.data();
    const char* const sourceEnd = source + bytes.size();
    for (;;) {
        auto* const begin = reinterpret_cast<UChar*>(m_text.data());
        UChar* target = begin + m_used;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(m_converter.get(), &target, begin + m_text.size(), &source, sourceEnd,
            nullptr, input == Input::Ends, &status);
        m_used = target - begin;
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // The file grew while it was read; the read's stamps will say so.
            m_text.resize(std::max<qsizetype>(m_text.size() * 2, 64));
            continue;
        }
        if (U_FAILURE(status)) {
            giveUp();
            return false;
        }
        return true;
    }
}

std::optional<DecodedText> Utf8StreamDecoder::finish()
{
    if (!m_gaveUp && !m_headDone) {
        // A file shorter than a mark.
        m_headDone = true;
        convert(std::exchange(m_head, QByteArray()), Input::Continues);
    }
    if (m_gaveUp || !convert({}, Input::Ends))
        return std::nullopt;
    m_text.truncate(m_used);
    TextFileFormat format;
    format.hasBOM = m_hasBOM;
    return TextCodec::withLineEndings(std::exchange(m_text, QString()), std::move(format));
}

} // namespace wendroft
