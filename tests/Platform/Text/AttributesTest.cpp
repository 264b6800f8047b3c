#include "Platform/Text/Attributes.h"
#include "Platform/Text/AttributeLayers.h"

#include <gtest/gtest.h>

#include <optional>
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

// A map reading part of its entries from a shared layer reads, walks and compares as the same map
// made flat, and the first write leaves the layer as it was for every other map holding it.
TEST(Attributes, ALayeredMapReadsAsOneAndItsFirstWriteLeavesTheLayerAlone)
{
    const AttributeValue one(1);
    const AttributeValue two(2);
    const Attributes flat { { "b", one }, { "d", one }, { "font", two }, { "md.block", one },
        { "z", two } };
    const Attributes layer = Attributes({ { "d", one }, { "md.block", one } }).asLayer();
    const Attributes own { { "b", one }, { "font", two }, { "z", two } };
    const Attributes layered = Attributes::layered(layer, own);
    EXPECT_EQ(keysOf(layered), keysOf(flat));
    EXPECT_EQ(layered.size(), flat.size());
    EXPECT_EQ(layered, flat);
    EXPECT_EQ(flat, layered);
    EXPECT_EQ(layered.value(QStringLiteral("d")), one);
    EXPECT_EQ(layered.constFind(QStringLiteral("md.block")).value(), one);
    EXPECT_EQ(layered.constFind(QStringLiteral("missing")), layered.cend());
    EXPECT_NE(layered, own);
    EXPECT_NE(layered, Attributes::layered(layer, { { "b", one } }));

    Attributes written = layered;
    EXPECT_TRUE(written.isSharedWith(layered));
    written.insert(QStringLiteral("d"), two);
    EXPECT_EQ(written.remove(QStringLiteral("md.block")), 1);
    EXPECT_EQ(keysOf(written), (QStringList { "b", "d", "font", "z" }));
    EXPECT_EQ(layered, flat);
    EXPECT_EQ(Attributes::layered(layer, {}).value(QStringLiteral("d")), one);

    Attributes merged = own;
    merged.insert(layered);
    EXPECT_EQ(merged, flat);
    Attributes erased = layered;
    erased.erase(erased.constFind(QStringLiteral("d")));
    EXPECT_EQ(keysOf(erased), (QStringList { "b", "font", "md.block", "z" }));
}

// A name is found whether it is given as the very string the map was made with or spelled anew,
// among names of its length that differ late in it or early, in the map's own entries or in its
// layer; a name the map lacks is found nowhere.
TEST(Attributes, AValueHeldIsFoundByItsNameHoweverTheNameIsSpelled)
{
    const auto spelledAnew = [](const QString& name) {
        QString copy;
        for (const QChar letter : name)
            copy.append(letter);
        return copy;
    };
    const QString font = QStringLiteral("font");
    const QString kern = QStringLiteral("kern");
    const QString block = QStringLiteral("md.block");
    const QString token = QStringLiteral("md.token");
    const Attributes layer = Attributes({ { block, AttributeValue(1) } }).asLayer();
    const Attributes map
        = Attributes::layered(layer, { { font, AttributeValue(2) }, { token, AttributeValue(3) } });
    const struct
    {
        QString name;
        std::optional<int> value;
    } cases[] = {
        { font, 2 },
        { spelledAnew(font), 2 },
        { spelledAnew(kern), std::nullopt },
        { block, 1 },
        { spelledAnew(block), 1 },
        { token, 3 },
        { spelledAnew(token), 3 },
        { QStringLiteral("md.black"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name.toStdString());
        const AttributeValue* held = map.held(name);
        EXPECT_EQ(held != nullptr, value.has_value());
        EXPECT_EQ(map.contains(name), value.has_value());
        if (held && value) {
            EXPECT_EQ(*held, AttributeValue(*value));
            EXPECT_EQ(map.value(name), AttributeValue(*value));
            EXPECT_EQ(map.constFind(name).value(), AttributeValue(*value));
        }
    }
}

// One stored object per run of a paragraph: runs of a paragraph share the layer of its keys, runs
// of one look share that, and a paragraph whose block is another object never reads the last one.
TEST(AttributeLayers, RunsShareTheirParagraphsKeysAndTheirLookButNeverAnotherBlock)
{
    struct Block : AttributeObject
    {
        bool isEqual(const AttributeObject&) const override { return true; }
    };
    const AttributeValue first(std::make_shared<Block>());
    const AttributeValue second(std::make_shared<Block>());
    const AttributeValue bold(1);
    const AttributeValue plain(0);
    AttributeLayers layers({ QStringLiteral("md.block") });
    const auto run = [&](const AttributeValue& block, const AttributeValue& look) {
        return layers.shared({ { "md.block", block }, { "md.inline", look } });
    };
    const Attributes a = run(first, plain);
    const Attributes b = run(first, bold);
    const Attributes c = run(second, plain);
    EXPECT_EQ(a, Attributes({ { "md.block", first }, { "md.inline", plain } }));
    EXPECT_TRUE(c.value(QStringLiteral("md.block")).isIdenticalTo(second));
    EXPECT_TRUE(b.value(QStringLiteral("md.block")).isIdenticalTo(first));
    EXPECT_TRUE(run(second, plain).isSharedWith(c));
    EXPECT_FALSE(run(second, bold).isSharedWith(b));
    layers.clear();
    EXPECT_EQ(run(first, bold), b);

    // A restyled run keeps the layer it was imported with.
    AttributeLayers styling({ QStringLiteral("md.block") });
    const Attributes imported = layers.joined(
        Attributes({ { "md.block", second } }).asLayer(), { { "md.inline", bold } });
    const Attributes restyled = styling.shared(
        { { "font", plain }, { "md.block", second }, { "md.inline", bold } }, imported);
    EXPECT_TRUE(restyled.layer().isSharedWith(imported.layer()));
    EXPECT_EQ(restyled.value(QStringLiteral("font")), plain);
}

} // namespace
} // namespace wendroft
