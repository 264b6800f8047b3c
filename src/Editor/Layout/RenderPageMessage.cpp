/*
 * Turns messages into length-prefixed frames and back. frame() writes the fields in one fixed
 * order and parse() reads them in the same order, so a field added to one has to be added to the
 * other at the same place; writeImage() and readImage() are a pair in the same way. Reader only
 * cuts incoming bytes into bodies, without looking inside them, and those bodies are what parse()
 * takes.
 */
#include "Editor/Layout/RenderPageMessage.h"

#include <QColorSpace>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cmath>

namespace wendroft {
namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
constexpr qsizetype kLengthBytes = 4;
constexpr quint8 kLastType = static_cast<quint8>(RenderPageMessage::Type::Captured);

void writeImage(QDataStream& stream, const QImage& image)
{
    // The flag alone stands for a null image, so a message without a picture spends one byte here.
    stream << !image.isNull();
    if (image.isNull())
        return;
    // Raw pixels, as the page's picture decodes: the program only copies them, where a picture
    // format would cost it a decode, and premultiplying would round off the soft edges.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    stream << qint32(pixels.width()) << qint32(pixels.height()) << pixels.devicePixelRatio()
           << pixels.colorSpace();
    const int lineBytes = pixels.width() * 4;
    for (int y = 0; y < pixels.height(); ++y)
        stream.writeRawData(reinterpret_cast<const char*>(pixels.constScanLine(y)), lineBytes);
}

std::optional<QImage> readImage(QDataStream& stream)
{
    bool present = false;
    stream >> present;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    if (!present)
        return QImage();
    qint32 width = 0;
    qint32 height = 0;
    double ratio = 0;
    QColorSpace colorSpace;
    stream >> width >> height >> ratio >> colorSpace;
    // The bounds are checked before any pixels are allocated. At most 20,000,000 pixels of 4 bytes
    // make 80,000,000 bytes, which fits a frame of 100,663,296. The product is taken in 64 bits,
    // and NaN needs its own test because it would pass both ratio comparisons.
    if (stream.status() != QDataStream::Ok || width <= 0 || height <= 0
        || width > RenderPageMessage::kMaxImageSide || height > RenderPageMessage::kMaxImageSide
        || qint64(width) * height > RenderPageMessage::kMaxImagePixels || !std::isfinite(ratio)
        || ratio < 0.1 || ratio > 16)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    const int lineBytes = width * 4;
    for (int y = 0; y < height; ++y) {
        if (stream.readRawData(reinterpret_cast<char*>(image.scanLine(y)), lineBytes) != lineBytes)
            return std::nullopt;
    }
    image.setDevicePixelRatio(ratio);
    image.setColorSpace(colorSpace);
    return image;
}

} // namespace

QByteArray RenderPageMessage::frame() const
{
    // Four placeholder bytes come first and the stream appends behind them. The length is filled
    // in once the body's size is known, and it does not count itself.
    QByteArray bytes(kLengthBytes, '\0');
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(kStreamVersion);
        stream << static_cast<quint8>(type) << page << call << ok << text << value << box;
        writeImage(stream, image);
    }
    qToBigEndian(quint32(bytes.size() - kLengthBytes), bytes.data());
    return bytes;
}

std::optional<RenderPageMessage> RenderPageMessage::parse(const QByteArray& body)
{
    QDataStream stream(body);
    stream.setVersion(kStreamVersion);
    RenderPageMessage message;
    quint8 type = 0;
    stream >> type;
    if (stream.status() != QDataStream::Ok || type == 0 || type > kLastType)
        return std::nullopt;
    message.type = static_cast<Type>(type);
    stream >> message.page >> message.call >> message.ok >> message.text >> message.value
        >> message.box;
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    std::optional<QImage> image = readImage(stream);
    // Bytes left over after the image mean that the body is not one of these messages, so it is
    // refused as a whole.
    if (!image || !stream.atEnd())
        return std::nullopt;
    message.image = std::move(*image);
    return message;
}

std::expected<std::optional<QByteArray>, QString> RenderPageMessage::Reader::next()
{
    const qsizetype available = m_buffer.size() - m_start;
    if (available < kLengthBytes)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_start);
    // Checked before waiting for the body; otherwise a bad length would keep the reader buffering
    // for bytes that may not come. Nothing is consumed, so a later call returns the same error.
    if (length > quint32(kMaxFrameBytes))
        return std::unexpected(QStringLiteral("a message of %1 bytes").arg(length));
    if (available < kLengthBytes + qsizetype(length))
        return std::nullopt;
    QByteArray body = m_buffer.mid(m_start + kLengthBytes, length);
    m_start += kLengthBytes + length;
    // Consumed bytes go once they are half the buffer: each byte moves a bounded number of times.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        m_start = 0;
    }
    return body;
}

} // namespace wendroft
