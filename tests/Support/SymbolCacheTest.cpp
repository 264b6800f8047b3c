/*
 * Checks the symbol images: their size, weight and tint, and which requests share a cached image.
 * Drawing is judged by how much ink an image holds, caching by QImage::cacheKey(), which is equal
 * only for images that share the same data. Each test makes its own SymbolCache, so no entries
 * carry over.
 */
#include "Support/SymbolCache.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// How much the image covers, in whole pixels: partly covered pixels count in part.
double ink(const QImage& image)
{
    // A pixel with alpha 51 adds 0.2, a fully opaque one adds 1.
    double covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) / 255.0;
    }
    return covered;
}

TEST(SymbolCache, BundledSymbolsDrawAtThePointSize)
{
    const char* names[] = { "checkmark", "chevron.right", "chevron.down", "plus", "photo",
        "photo.badge.exclamationmark", "info.circle.fill", "lightbulb.fill",
        "exclamationmark.bubble.fill", "exclamationmark.triangle", "exclamationmark.triangle.fill",
        "xmark.octagon.fill" };
    SymbolCache cache;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const auto image = cache.image(QString::fromUtf8(name), 16, QFont::Normal, std::nullopt);
        ASSERT_TRUE(image);
        // The size in points, which is the pixel size divided by the device pixel ratio.
        EXPECT_EQ(image->deviceIndependentSize(), QSizeF(16, 16));
        // A blank image would pass the size check but has no ink.
        EXPECT_GT(ink(*image), 16);
    }
}

TEST(SymbolCache, UnknownSymbolGivesNothing)
{
    SymbolCache cache;
    EXPECT_EQ(cache.image(QStringLiteral("no.such.symbol"), 16, QFont::Normal, std::nullopt),
        std::nullopt);
    EXPECT_EQ(
        symbol(QStringLiteral("no.such.symbol"), 16, QFont::Bold, QColor(Qt::red)), std::nullopt);
}

TEST(SymbolCache, WeightThickensStrokesAndLeavesFilledSymbolsAlone)
{
    SymbolCache cache;
    const auto thin = cache.image(QStringLiteral("checkmark"), 32, QFont::Thin, std::nullopt);
    const auto bold = cache.image(QStringLiteral("checkmark"), 32, QFont::Bold, std::nullopt);
    ASSERT_TRUE(thin && bold);
    EXPECT_GT(ink(*bold), ink(*thin) * 2);

    const auto thinFill
        = cache.image(QStringLiteral("info.circle.fill"), 32, QFont::Thin, std::nullopt);
    const auto boldFill
        = cache.image(QStringLiteral("info.circle.fill"), 32, QFont::Bold, std::nullopt);
    ASSERT_TRUE(thinFill && boldFill);
    // Compares the pixels, not whether the two share data.
    EXPECT_EQ(*thinFill, *boldFill);
}

TEST(SymbolCache, TintReplacesTheColourAndKeepsTheShape)
{
    SymbolCache cache;
    const auto plain = cache.image(QStringLiteral("photo"), 24, QFont::Normal, std::nullopt);
    ASSERT_TRUE(plain);
    // A deep copy: a plain assignment would share its data with the image being checked.
    const QImage before = plain->copy();
    const QColor teal(0, 128, 128);
    const QImage tint = tinted(*plain, teal);

    EXPECT_EQ(*plain, before);
    ASSERT_EQ(tint.size(), plain->size());
    EXPECT_EQ(tint.devicePixelRatio(), plain->devicePixelRatio());
    for (int y = 0; y < tint.height(); ++y) {
        for (int x = 0; x < tint.width(); ++x) {
            const QColor source = plain->pixelColor(x, y);
            const QColor result = tint.pixelColor(x, y);
            ASSERT_EQ(result.alpha(), source.alpha()) << x << "," << y;
            // Colour is compared only at full opacity, since rounding in premultiplied pixels can
            // shift it elsewhere.
            if (source.alpha() == 255) {
                ASSERT_EQ(result.rgb(), teal.rgb()) << x << "," << y;
            }
        }
    }
}

TEST(SymbolCache, ColoursWithEqualSrgbComponentsShareOneImage)
{
    SymbolCache cache;
    const QString name = QStringLiteral("checkmark");
    // Pure red given as RGB and as HSV has to find the same entry, while another colour or no tint
    // gets its own.
    const auto rgb = cache.image(name, 16, QFont::DemiBold, QColor::fromRgbF(1, 0, 0));
    const auto hsv = cache.image(name, 16, QFont::DemiBold, QColor::fromHsvF(0, 1, 1));
    const auto blue = cache.image(name, 16, QFont::DemiBold, QColor(Qt::blue));
    const auto none = cache.image(name, 16, QFont::DemiBold, std::nullopt);
    const auto none2 = cache.image(name, 16, QFont::DemiBold, std::nullopt);
    ASSERT_TRUE(rgb && hsv && blue && none && none2);
    EXPECT_EQ(rgb->cacheKey(), hsv->cacheKey());
    EXPECT_NE(rgb->cacheKey(), blue->cacheKey());
    EXPECT_NE(rgb->cacheKey(), none->cacheKey());
    EXPECT_EQ(none->cacheKey(), none2->cacheKey());
}

TEST(SymbolCache, ColourWithoutSrgbComponentsIsRebuiltEveryTime)
{
    SymbolCache cache;
    // A default QColor is invalid: it still yields an image, but a new one for each request.
    const auto first = cache.image(QStringLiteral("plus"), 16, QFont::Normal, QColor());
    const auto second = cache.image(QStringLiteral("plus"), 16, QFont::Normal, QColor());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->cacheKey(), second->cacheKey());
}

TEST(SymbolCache, TheEntryAfterAFullCacheEmptiesIt)
{
    SymbolCache cache;
    const auto request = [&](int i) {
        // Each i gives its own point size, 8 for 0, 8.0625 for 1 and 23.9375 for 255, so each one
        // takes an entry of its own. Sixteenths are exact in binary, so asking again gives the
        // same size.
        return cache
            .image(QStringLiteral("chevron.down"), 8 + i / 16.0, QFont::Normal, std::nullopt)
            ->cacheKey();
    };
    const qint64 first = request(0);
    for (int i = 1; i < SymbolCache::kMaxEntries; ++i)
        request(i);
    EXPECT_EQ(request(0), first); // 256 entries: all still held

    const qint64 last = request(SymbolCache::kMaxEntries); // the 257th
    // The new entry is stored after the emptying, so it is found again.
    EXPECT_EQ(request(SymbolCache::kMaxEntries), last);
    // The first image went with the rest and is built anew. That adds a second entry to the
    // emptied cache and leaves the one before it in place, as the next line checks.
    EXPECT_NE(request(0), first);
    EXPECT_EQ(request(SymbolCache::kMaxEntries), last);
}

} // namespace
} // namespace wendroft
