#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QRgba64>
#include <QString>

#include <optional>

namespace wendroft {

// A copy of the image with every painted pixel in the colour, keeping the image's alpha.
QImage tinted(const QImage& image, const QColor& colour);

// Symbol images drawn from the bundled icons (resources/icons/<name>.svg) at a point size and
// weight, at the screens' pixel ratio, tinted when a colour is given. Drawing code asks for them
// on every pass, so they are kept; the cache never holds more than 256 images. Main thread only.
class SymbolCache
{
public:
    static constexpr qsizetype kMaxEntries = 256;

    // The program's cache, used by the free function symbol().
    static SymbolCache& shared();

    // std::nullopt when no icon has that name. A colour that is not valid is never cached.
    std::optional<QImage> image(
        const QString& name, qreal size, QFont::Weight weight, const std::optional<QColor>& colour);

private:
    struct Key
    {
        QString name;
        qreal size = 0;
        int weight = QFont::Normal;
        qreal pixelRatio = 1;
        std::optional<QRgba64> colour; // sRGB, 16 bits a component

        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept;

    QHash<Key, QImage> m_images;
};

std::optional<QImage> symbol(const QString& name, qreal size, QFont::Weight weight = QFont::Normal,
    const std::optional<QColor>& colour = std::nullopt);

} // namespace wendroft
