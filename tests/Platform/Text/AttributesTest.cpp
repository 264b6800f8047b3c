#include "Platform/Text/Attributes.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {
namespace {

QStringList keysOf(const Attributes& attributes)
{
    QStringList keys;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        keys << it.key();
    return keys;
}

TEST(Attributes, KeysStaySortedAndEqualMapsCompareEqualWhateverTheirOrderOfMaking)
{
    const QStringList names { "md.origin", "font", "md.block", "color", "kern", "md.inline" };
    std::mt19937 random(7);
    Attributes reference;
    for (const QString& name : names)
        reference.insert(name, AttributeValue(name));
    for (int round = 0; round < 20; ++round) {
        QStringList shuffled = names;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        Attributes made;
        for (const QString& name : shuffled)
            made[name] = AttributeValue(name);
        EXPECT_EQ(made, reference);
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(keysOf(made), sorted);
    }
}

TEST(Attributes, MergingTakesEveryEntryAndTheAddedValuesWin)
{
    struct Case
    {
        Attributes mine;
        Attributes added;
        Attributes expected;
    };
    const AttributeValue one(1);
    const AttributeValue two(2);
    const Case cases[] = {
        { {}, { { "a", one } }, { { "a", one } } },
        { { { "a", one } }, {}, { { "a", one } } },
        { { { "a", one }, { "c", one } }, { { "b", two } },
            { { "a", one }, { "b", two }, { "c", one } } },
        { { { "a", one }, { "b", one } }, { { "b", two }, { "d", two } },
            { { "a", one }, { "b", two }, { "d", two } } },
        { { { "x", one } }, { { "a", two }, { "b", two } },
            { { "a", two }, { "b", two }, { "x", one } } },
    };
    for (const Case& c : cases) {
        Attributes merged = c.mine;
        merged.insert(c.added);
        EXPECT_EQ(merged, c.expected) << keysOf(merged).join(u',').toStdString();
    }
}

TEST(Attributes, CopiesShareUntilOneIsWritten)
{
    Attributes original { { "a", AttributeValue(1) } };
    Attributes copy = original;
    EXPECT_TRUE(copy.isSharedWith(original));
    copy.insert(QStringLiteral("b"), AttributeValue(2));
    EXPECT_FALSE(copy.isSharedWith(original));
    EXPECT_EQ(keysOf(original), QStringList { "a" });
    EXPECT_EQ(copy.take(QStringLiteral("b")), AttributeValue(2));
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.remove(QStringLiteral("missing")), 0);
    EXPECT_TRUE(copy.value(QStringLiteral("missing")).isNull());
}

} // namespace
} // namespace wendroft
