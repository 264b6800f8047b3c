#pragma once

#include "Document/TextCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

struct UConverter;

namespace wendroft {

// Decodes a file's bytes chunk by chunk as they are read, so that a large file's bytes are never
// held next to its whole text. It reads only what TextCodec::decode would read as UTF-8 (with or
// without the UTF-8 mark) and gives the same result; it gives up on anything else (another
// mark, a NUL byte, bytes that are not UTF-8), and the caller then decodes the whole bytes.
class Utf8StreamDecoder
{
public:
    // expectedBytes: the file's size, to make room for its text once.
    explicit Utf8StreamDecoder(qint64 expectedBytes);
    ~Utf8StreamDecoder();
    Utf8StreamDecoder(const Utf8StreamDecoder&) = delete;
    Utf8StreamDecoder& operator=(const Utf8StreamDecoder&) = delete;

    // False once the decoder has given up.
    bool add(QByteArrayView chunk);
    // The text of every chunk added; nothing when the decoder gave up.
    [[nodiscard]] std::optional<DecodedText> finish();

private:
    // Whether more bytes follow: a sequence still open where the input ends is malformed.
    enum class Input { Continues, Ends };

    bool convert(QByteArrayView bytes, Input input);
    void giveUp();

    struct ConverterCloser
    {
        void operator()(UConverter* converter) const;
    };
    std::unique_ptr<UConverter, ConverterCloser> m_converter;
    QString m_text;
    qsizetype m_used = 0;
    QByteArray m_head; // the first bytes, until they tell whether a mark begins the file
    bool m_headDone = false;
    bool m_hasBOM = false;
    bool m_gaveUp = false;
};

} // namespace wendroft
