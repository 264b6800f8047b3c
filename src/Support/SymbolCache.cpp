/*
 * Draws bundled SVG icons into images and keeps the results for repeated painting. A request goes
 * from symbol to the shared cache, which builds a key from the name, size, weight, pixel ratio and
 * colour. On a miss, render rewrites the stroke widths and rasterises the SVG, and tinted then
 * colours the result in a second pass. m_images has no lock, so shared asserts that it is called
 * on the main thread.
 */
#include "Support/SymbolCache.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QThread>

#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a global function that render
// calls.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace wendroft {
namespace {

// The icons are drawn with regular strokes; lighter and heavier weights thin or thicken them.
// Filled icons have no strokes and look the same at every weight.
double strokeScale(int weight)
{
    if (weight <= QFont::Normal)
        return 1.0 - (QFont::Normal - weight) / 600.0; // Thin (100) draws at half width
    return 1.0 + (weight - QFont::Normal) * 0.0014; // Black (900) at 1.7 times
}

QByteArray withStrokeWeight(const QByteArray& svg, int weight)
{
    const double scale = strokeScale(weight);
    // The exact comparison holds at weight 400, where the scale comes out as 1.0 with no rounding.
    if (scale == 1.0)
        return svg;
    static const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"([0-9.]+)\""));
    QString text = QString::fromUtf8(svg);
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& match : strokeWidth.globalMatch(text)) {
        result += QStringView(text).sliced(last, match.capturedStart() - last);
        // At weight 700 the scale is 1.42, so a width of 2 becomes 2.84.
        result += QStringLiteral("stroke-width=\"%1\"").arg(match.captured(1).toDouble() * scale);
        last = match.capturedEnd();
    }
    result += QStringView(text).sliced(last);
    return result.toUtf8();
}

std::optional<QImage> render(const QString& name, qreal size, int weight, qreal pixelRatio)
{
    initIconResources();
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QSvgRenderer renderer(withStrokeWeight(file.readAll(), weight));
    const QSizeF box = renderer.viewBoxF().size();
    // An empty box is refused because the width below is divided by its height.
    if (!renderer.isValid() || box.isEmpty())
        return std::nullopt;
    const int height = qCeil(size * pixelRatio);
    const int width = qCeil(size * pixelRatio * box.width() / box.height());
    if (width <= 0 || height <= 0)
        return std::nullopt;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Set only after drawing, so that the painter works in device pixels: size 16 at ratio 1.5
    // fills 24 pixels of height.
    image.setDevicePixelRatio(pixelRatio);
    return image;
}

} // namespace

QImage tinted(const QImage& image, const QColor& colour)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    // SourceAtop leaves the alpha already in the copy as it is, so clear pixels stay clear and
    // soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRect(QPoint(0, 0), copy.size()), colour);
    painter.end();
    return copy;
}

size_t qHash(const SymbolCache::Key& key, size_t seed) noexcept
{
    seed = qHashMulti(seed, key.name, key.size, key.weight, key.pixelRatio, key.colour.has_value());
    if (key.colour)
        seed = qHashMulti(
            seed, key.colour->red(), key.colour->green(), key.colour->blue(), key.colour->alpha());
    return seed;
}

SymbolCache& SymbolCache::shared()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    static SymbolCache cache;
    return cache;
}

std::optional<QImage> SymbolCache::image(
    const QString& name, qreal size, QFont::Weight weight, const std::optional<QColor>& colour)
{
    const qreal pixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (colour && !colour->isValid()) {
        std::optional<QImage> image = render(name, size, weight, pixelRatio);
        if (image)
            *image = tinted(*image, *colour);
        return image;
    }

    Key key { name, size, weight, pixelRatio, std::nullopt };
    // Converting to RGB first means that colours given in different models are compared by their
    // RGB components.
    if (colour)
        key.colour = colour->toRgb().rgba64();
    if (const auto cached = m_images.constFind(key); cached != m_images.cend())
        return *cached;

    std::optional<QImage> image = render(name, size, weight, pixelRatio);
    // A failure is not remembered, so a missing icon is looked for again at each request.
    if (!image)
        return std::nullopt;
    if (colour)
        *image = tinted(*image, *colour);
    // Bounded by emptying rather than by tracking use: drawing asks for the same few symbols.
    if (m_images.size() >= kMaxEntries)
        m_images.clear();
    // With 256 images held, the whole map has just been emptied and this image starts it anew.
    m_images.insert(key, *image);
    return image;
}

std::optional<QImage> symbol(
    const QString& name, qreal size, QFont::Weight weight, const std::optional<QColor>& colour)
{
    return SymbolCache::shared().image(name, size, weight, colour);
}

} // namespace wendroft
