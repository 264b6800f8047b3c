#include "BlockModel/BlockOrigin.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/ParagraphEntry.h"
#include "Platform/Text/AttributedString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_map>

namespace wendroft {
namespace {

TEST(BlockOrigin, OriginsWithEqualFieldsAreDistinct)
{
    const auto a = std::make_shared<BlockOrigin>(0, QStringLiteral("x"), QString());
    const auto b = std::make_shared<BlockOrigin>(0, QStringLiteral("x"), QString());
    EXPECT_NE(AttributeValue(a), AttributeValue(b));
    EXPECT_EQ(AttributeValue(a), AttributeValue(a));
}

// The exporter reads a copy of the text on its own thread while the user keeps typing, and must
// find the very origin objects the live text holds.
TEST(BlockOrigin, CopyReadOnAnotherThreadSharesOriginsWhileOriginalIsEdited)
{
    constexpr int kBlocks = 200;
    AttributedString original;
    std::vector<std::shared_ptr<const BlockOrigin>> origins;
    for (int i = 0; i < kBlocks; ++i) {
        const QString source = QStringLiteral("block %1").arg(i);
        origins.push_back(std::make_shared<BlockOrigin>(i, source, QStringLiteral("\n")));
        original.append(AttributedString(source + u'\n',
            { { kOriginAttribute, origins.back() },
                { kBlockAttribute,
                    std::make_shared<BlockInfo>(Leaf::Code { i / 2, {} }, QList<Container>()) } }));
    }

    std::atomic<bool> readerDone { false };
    std::atomic<int> wrongOrigins { 0 };
    // What the reader found, keyed by origin identity, as a baseline capture keeps it; handed
    // over by the join.
    std::unordered_map<const BlockOrigin*, QString> captured;
    std::thread reader([snapshot = AttributedString(original), &origins, &readerDone, &wrongOrigins,
                           &captured] {
        for (int round = 0; round < 100; ++round) {
            const std::vector<ParagraphEntry> entries = paragraphEntries(snapshot);
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const auto origin = snapshot.attribute(kOriginAttribute, entries[i].range.location)
                                        ->as<BlockOrigin>();
                if (origin != origins[i]
                    || origin->source() + u'\n'
                        != snapshot.string().mid(
                            entries[i].range.location, entries[i].range.length))
                    ++wrongOrigins;
                if (round == 0)
                    captured[origin.get()] = origin->source();
            }
        }
        readerDone = true;
    });

    int edits = 0;
    while (!readerDone || edits < 200) {
        const int at = (edits * 7919) % original.length();
        const auto upTo = [&](int length) {
            return TextRange { at, std::min(length, original.length() - at) };
        };
        switch (edits % 4) {
        case 0:
            original.replaceCharacters({ at, 0 }, QStringLiteral("typed"));
            break;
        case 1:
            original.addAttribute(kInlineAttribute, 1, upTo(3));
            break;
        case 2:
            original.deleteCharacters(upTo(5));
            break;
        case 3:
            original.addAttribute(kBlockAttribute, BlockInfo::plain(), upTo(2));
            break;
        }
        ++edits;
    }
    reader.join();

    EXPECT_EQ(wrongOrigins, 0);
    // The capture's results find the very objects the edited text still holds.
    const auto last
        = original.attribute(kOriginAttribute, original.length() - 1)->as<BlockOrigin>();
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(captured.contains(last.get()));
    EXPECT_EQ(captured.at(last.get()), last->source());
}

} // namespace
} // namespace wendroft
