/*
 * Converts between bytes and UTF-16 text through ICU. Each call opens its own converter, so calls
 * share no state. An unavailable encoding, an oversized input and a refused character all end in
 * nullopt.
 */
#include "Document/StrictConverter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstdint>
#include <memory>

namespace wendroft::StrictConverter {

namespace {

struct ConverterCloser
{
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter openStrict(const QByteArray& encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(encoding.constData(), &status));
    if (U_FAILURE(status))
        return nullptr;
    // ICU's default callbacks substitute what they cannot convert; the stop callbacks turn that
    // into a failure status. Both setters share one status, since ICU calls do nothing once it
    // holds a failure.
    ucnv_setToUCallBack(
        converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(
        converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

} // namespace

std::optional<QString> toText(const QByteArray& encoding, QByteArrayView bytes)
{
    const Converter converter = openStrict(encoding);
    // ICU takes int32_t lengths, so the limit keeps the casts below from overflowing.
    if (!converter || bytes.size() > INT32_MAX / 2 - 1)
        return std::nullopt;
    // One unit per byte is nearly always enough; ICU says how much when it is not.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
            int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
        // Tested before U_FAILURE, which an overflow also satisfies. The length is then the full
        // size needed, and ICU resets the converter, so the retry starts from the first byte.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(length + 1);
            continue;
        }
        if (U_FAILURE(status))
            return std::nullopt;
        text.truncate(length);
        return text;
    }
}

std::optional<QByteArray> toBytes(const QByteArray& encoding, const QString& text)
{
    const Converter converter = openStrict(encoding);
    const int32_t maxPerUnit = converter ? ucnv_getMaxCharSize(converter.get()) : 0;
    if (!converter || text.size() > INT32_MAX / (maxPerUnit + 1) - 1)
        return std::nullopt;
    // Worst-case size, hence no retry: 3 units at 2 bytes each get (3 + 10) * 2 + 1 = 27 bytes.
    QByteArray bytes(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), maxPerUnit) + 1, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), int32_t(bytes.size()),
        reinterpret_cast<const UChar*>(text.constData()), int32_t(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    bytes.truncate(length);
    return bytes;
}

} // namespace wendroft::StrictConverter
