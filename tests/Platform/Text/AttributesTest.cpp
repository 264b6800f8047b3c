#include "Platform/Text/Attributes.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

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

    // Room asked for, or given back, on a shared map is the copy's own.
    Attributes roomy = original;
    roomy.reserve(8);
    roomy[QStringLiteral("c")] = AttributeValue(3);
    roomy.squeeze();
    EXPECT_EQ(keysOf(original), QStringList { "a" });
    EXPECT_EQ(keysOf(roomy), (QStringList { "a", "c" }));
    EXPECT_EQ(roomy.value(QStringLiteral("c")), AttributeValue(3));
}

// Names are stored once for all maps, whichever thread uses one first: maps made on several
// threads at once from names none of them had seen still compare equal.
TEST(Attributes, MapsMadeOnSeveralThreadsFromNewNamesCompareEqual)
{
    constexpr int kThreads = 4;
    constexpr int kNames = 300;
    std::vector<Attributes> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kNames; ++i) {
                // Built here, so no two threads hold the same characters.
                const QString name = QStringLiteral("thread.key.") + QString::number(i);
                made[std::size_t(t)].insert(name, AttributeValue(i));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(made[std::size_t(t)], made[0]);
    ASSERT_EQ(made[0].size(), kNames);
    EXPECT_EQ(made[0].value(QStringLiteral("thread.key.299")), AttributeValue(299));
}

} // namespace
} // namespace wendroft
