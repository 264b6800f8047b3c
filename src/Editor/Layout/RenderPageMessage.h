#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <expected>
#include <optional>

namespace wendroft {

// One message between the program and its render helper, about one page. On the wire a message
// is a frame: its length as four big-endian bytes, then its fields in QDataStream's form. Frames
// and fields are bounded, so that a peer gone wrong ends the connection instead of the program.
struct RenderPageMessage
{
    enum class Type : quint8 {
        // From the program.
        Make = 1, // box holds the page's size
        Load, // text holds the URL
        Evaluate, // text holds the script
        CallAsync, // text holds the body, value the arguments
        Capture,
        Resize, // box holds the size
        Stop,
        Drop,
        // From the helper.
        LoadFinished, // ok
        ProcessEnded,
        Evaluated, // value
        Called, // ok with value, or text holding the error
        Captured, // ok with image, or text holding the error
    };

    static constexpr qsizetype kMaxFrameBytes = 96 * 1024 * 1024;
    static constexpr int kMaxImageSide = 16'384;
    static constexpr qint64 kMaxImagePixels = 20'000'000;

    Type type = Type::Drop;
    quint32 page = 0;
    quint32 call = 0;
    bool ok = false;
    QString text {};
    QVariant value {};
    QRectF box {};
    QImage image {};

    // The whole frame, length first.
    QByteArray frame() const;
    // A frame's body back into a message; nullopt when it is not one.
    static std::optional<RenderPageMessage> parse(const QByteArray& body);

    // Cuts the bytes of a stream into frame bodies as they arrive.
    class Reader
    {
    public:
        void append(const QByteArray& bytes) { m_buffer.append(bytes); }
        // The next whole body, nullopt while it has not all come, or an error for a length beyond
        // the bound.
        std::expected<std::optional<QByteArray>, QString> next();

    private:
        QByteArray m_buffer;
        qsizetype m_start = 0;
    };
};

} // namespace wendroft
