/*
 * Turns files, data URLs and raw bytes into images of bounded size, or null. The content decides
 * the route, not the file name: raster formats are decoded at reduced size, while SVG is scanned
 * for outside references and then rendered at its own size. A file not recognised as raster is
 * read whole and joins the route for raw bytes. No state is shared between calls.
 */
#include "Editor/Layout/ImageDecoder.h"

#include "Support/NativePath.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QXmlStreamReader>

#include <sys/stat.h>

namespace wendroft::ImageDecoder {

namespace {

bool isVectorFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

// Pixels to read: the whole image, or the largest that fits 1800 on its longer side.
QSize thumbnailSize(QSize size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= kMaxPixelSize)
        return size;
    // 4000 by 3000 gives a scale of 0.45 and 1800 by 1350. A very thin image keeps at least one
    // pixel: 10000 by 2 would round to a height of 0 and gets 1.
    const double scale = double(kMaxPixelSize) / longer;
    return QSize(std::max(1, int(std::lround(size.width() * scale))),
        std::max(1, int(std::lround(size.height() * scale))));
}

SharedImage finished(QImage image)
{
    if (image.isNull())
        return nullptr;
    // A ratio of 1 makes the size in points equal the size in pixels.
    image.setDevicePixelRatio(1);
    return std::make_shared<const QImage>(std::move(image));
}

// A raster image through the reader: refused before decoding when its declared size is beyond the
// allocation limit, decoded at thumbnail size, turned upright.
SharedImage thumbnail(QImageReader& reader)
{
    // The reader takes its limit in megabytes.
    reader.setAllocationLimit(int(kAllocationLimit / (1024 * 1024)));
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid()) {
        // The product is formed in 64 bits so it cannot overflow an int. 10000 by 7000 needs
        // 280,000,000 bytes and is refused; 8192 by 8192 meets the limit exactly and passes.
        if (qint64(declared.width()) * declared.height() * 4 > kAllocationLimit)
            return nullptr;
        // The declared size is the one before turning. A photo stored sideways at 4000 by 3000 is
        // read at 1800 by 1350 and comes out 1350 by 1800, still within the limit.
        reader.setScaledSize(thumbnailSize(declared));
    }
    QImage image = reader.read();
    // Catches images whose size was not known beforehand or whose format ignored the scaled size.
    if (!image.isNull() && std::max(image.width(), image.height()) > kMaxPixelSize)
        image = image.scaled(
            thumbnailSize(image.size()), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return finished(std::move(image));
}

// An SVG may name other files or addresses (images, style sheets); the renderer would read
// local ones. Such a drawing is refused, so that showing an image never reaches further.
bool isSelfContainedSVG(const QByteArray& data)
{
    if (data.startsWith("\x1f\x8b"))
        return false; // compressed: its references cannot be checked here
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::ProcessingInstruction:
            if (xml.processingInstructionTarget() == u"xml-stylesheet")
                return false;
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                // The name is compared without its prefix, so xlink:href is covered as well.
                if (attribute.name() != u"href")
                    continue;
                const QStringView value = attribute.value().trimmed();
                // A fragment points into the drawing itself and a data URL carries its content
                // along; other values, an empty one included, refuse the drawing.
                if (!value.startsWith(u'#') && !value.startsWith(u"data:", Qt::CaseInsensitive))
                    return false;
            }
            break;
        default:
            break;
        }
    }
    // Malformed XML ends the loop early, so the part after the error was never looked at.
    return !xml.hasError();
}

// Formats drawn at their own size: they are used when no larger than 1800 points on a side.
SharedImage vectorImage(const QByteArray& data)
{
    if (!isSelfContainedSVG(data))
        return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer, "svg");
    const QSize size = reader.size();
    // Larger drawings are refused, not scaled down.
    if (!size.isValid() || std::max(size.width(), size.height()) > kMaxPixelSize)
        return nullptr;
    return finished(reader.read());
}

// Directories, pipes and devices give none, so decodeFile never starts reading something that
// could block or have no end.
std::optional<qint64> regularFileSize(const QString& path)
{
    struct stat status = {};
    if (::stat(NativePath::encode(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return qint64(status.st_size);
}

SharedImage decodeFile(const QString& path)
{
    const std::optional<qint64> size = regularFileSize(path);
    if (!size)
        return nullptr;
    {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        // Raster files are read straight from disk, so the data limit does not apply to them, only
        // the pixel limit.
        if (reader.canRead() && !isVectorFormat(reader.format()))
            return thumbnail(reader);
    }
    if (*size > kDataLimit)
        return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = file.readAll();
    // A file that changed its length since it was measured is refused.
    if (data.size() != *size)
        return nullptr;
    return decode(data);
}

} // namespace

SharedImage decode(const QByteArray& data)
{
    if (data.size() > kDataLimit)
        return nullptr;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.canRead()) {
        if (isVectorFormat(reader.format()))
            return vectorImage(data);
        return thumbnail(reader);
    }
    return nullptr;
}

std::optional<QByteArray> dataURLBytes(const QUrl& url)
{
    const QByteArray text = url.toEncoded();
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const QByteArray header = text.first(comma);
    const QByteArray payload = text.sliced(comma + 1);
    if (!header.contains(";base64"))
        return QByteArray::fromPercentEncoding(payload);
    // Decoding fails at the first invalid character instead of skipping it.
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

SharedImage decodeLocal(const QUrl& url)
{
    if (url.isLocalFile())
        return decodeFile(url.toLocalFile());
    if (url.scheme().compare(u"data", Qt::CaseInsensitive) == 0) {
        const std::optional<QByteArray> bytes = dataURLBytes(url);
        return bytes ? decode(*bytes) : nullptr;
    }
    return nullptr;
}

qint64 cost(const QImage* image)
{
    if (!image || image->isNull())
        return 4096;
    // 1800 by 1350 costs 9,720,000; anything up to 32 by 32 costs the minimum.
    return std::max<qint64>(4096, qint64(image->width()) * image->height() * 4);
}

} // namespace wendroft::ImageDecoder
