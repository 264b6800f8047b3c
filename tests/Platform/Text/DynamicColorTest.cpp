/*
 * Checks that a pair of colours resolves to its first colour for false and its second for true,
 * and that pairs compare and hash by content.
 */
#include "Platform/Text/DynamicColor.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(DynamicColor, ResolvesPerAppearanceAndPlainColoursPassThrough)
{
    const auto color = DynamicColor::make(QColor(100, 106, 115), QColor(160, 164, 171), 0.4);
    const AttributeValue value { AttributeObjectPtr(color) };
    EXPECT_EQ(*resolveColor(value, false), QColor(100, 106, 115));
    EXPECT_EQ(*resolveColor(value, true), QColor(160, 164, 171));
    EXPECT_EQ(*resolveColor(QColor(Qt::red), true), QColor(Qt::red));
    EXPECT_FALSE(resolveColor(AttributeValue(12), false));
}

TEST(DynamicColor, EqualPairsAreEqualValuesAndAlphaMakesANewPair)
{
    const auto a = DynamicColor::make(QColor(1, 2, 3), QColor(4, 5, 6), 0);
    const auto b = DynamicColor::make(QColor(1, 2, 3), QColor(4, 5, 6), 0);
    EXPECT_EQ(AttributeValue(AttributeObjectPtr(a)), AttributeValue(AttributeObjectPtr(b)));
    EXPECT_EQ(a->hash(), b->hash());
    const auto faded = a->withAlpha(0.45);
    // The tolerance allows for the rounding of alpha when a QColor stores it as an integer.
    EXPECT_NEAR(faded->resolved(false).alphaF(), 0.45, 0.01);
    // rgb() reports full alpha, so this compares the colour channels alone.
    EXPECT_EQ(faded->resolved(true).rgb(), QColor(4, 5, 6).rgb());
    EXPECT_FALSE(a->isEqual(*faded));
}

} // namespace
} // namespace wendroft
