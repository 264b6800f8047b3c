#include "Platform/Text/LineBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace wendroft {

namespace {

// A line unlike its neighbours in every field, with values no short binary fraction holds; every
// fortieth line has metrics of its own, so that the table of shared metrics grows past its search.
LineBox lineNumber(int n)
{
    const qreal top = n * 17.3 + 1.0 / 3;
    const qreal height = n % 40 == 0 ? 20.1 + n * 1e-3 : 17.3;
    return { n * 41, 41 - n % 3, QRectF(n % 40 == 0 ? 0.7 : 2.5, top, 400.0 / 3, height),
        QRectF(2.5 + std::sqrt(qreal(n % 7)), top + 0.25, 300 + n % 11 / 7.0, height - 1.1),
        height * 0.8, n / 20, n % 20 };
}

void expectSame(const LineBox& actual, const LineBox& expected, const char* step, int n)
{
    EXPECT_EQ(actual.start, expected.start) << step << ", line " << n;
    EXPECT_EQ(actual.length, expected.length) << step << ", line " << n;
    EXPECT_EQ(actual.piece, expected.piece) << step << ", line " << n;
    EXPECT_EQ(actual.textLine, expected.textLine) << step << ", line " << n;
    // Bit for bit: a line is drawn where it was placed.
    for (const auto& [a, e] :
        { std::pair(actual.rect, expected.rect), std::pair(actual.usedRect, expected.usedRect) }) {
        EXPECT_EQ(a.x(), e.x()) << step << ", line " << n;
        EXPECT_EQ(a.y(), e.y()) << step << ", line " << n;
        EXPECT_EQ(a.width(), e.width()) << step << ", line " << n;
        EXPECT_EQ(a.height(), e.height()) << step << ", line " << n;
    }
    EXPECT_EQ(actual.baseline, expected.baseline) << step << ", line " << n;
}

} // namespace

// Thousands of lines come back exactly as they were placed, in and past the first block; a
// layout made of another's first lines shares them and goes its own way after them, and neither
// changing its lines nor adding to them touches the other's.
TEST(LineBoxes, LinesComeBackAsPlacedAndSharedLinesStayApart)
{
    const int block = int(LineBoxes::kBlock);
    const int count = block * 3 + 100;
    LineBoxes old;
    for (int n = 0; n < count; ++n)
        old.push_back(lineNumber(n));
    ASSERT_EQ(old.size(), std::size_t(count));
    for (int n = 0; n < count; ++n)
        expectSame(old[std::size_t(n)], lineNumber(n), "as placed", n);

    for (const int kept : { 0, 5, block, block + 1, block * 2, block * 2 + 700, count }) {
        LineBoxes relaid;
        relaid.assignPrefix(old, std::size_t(kept));
        ASSERT_EQ(relaid.size(), std::size_t(kept));
        LineBox moved = lineNumber(7);
        moved.rect.translate(0.1, 1.0 / 7);
        for (int n = 0; n < 50; ++n)
            relaid.push_back(lineNumber(count + n));
        if (kept > block + 3)
            relaid.set(std::size_t(kept - 3), moved);
        if (kept > 0)
            relaid.set(0, moved);
        for (int n = 0; n < count; ++n)
            expectSame(old[std::size_t(n)], lineNumber(n), "the old layout", n);
        for (int n = 1; n < kept; ++n) {
            if (n != kept - 3 || kept <= block + 3)
                expectSame(relaid[std::size_t(n)], lineNumber(n), "the lines kept", n);
        }
        if (kept > block + 3)
            expectSame(relaid[std::size_t(kept - 3)], moved, "a line changed", kept - 3);
        for (int n = 0; n < 50; ++n)
            expectSame(relaid[std::size_t(kept + n)], lineNumber(count + n), "the lines added", n);
        if (::testing::Test::HasFailure())
            FAIL() << "kept " << kept;
    }
}

} // namespace wendroft
