#include "BlockModel/BlockOrigin.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/ParagraphEntry.h"
#include "Platform/Text/AttributedString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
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

// An origin's source shares the document's characters, yet reads and behaves as a string of its
// own: copies written to leave the document and the source alone, and it outlives the document.
TEST(BlockOrigin, SourceSharesThePartOfTheDocumentItStandsFor)
{
    struct Case
    {
        qsizetype from;
        qsizetype length;
        const char16_t* expected;
    };
    const Case cases[] = {
        { 0, 5, u"# One" }, // first block
        { 7, 14, u"two\nlines here" }, // a middle block over two lines
        { 23, 4, u"last" }, // up to the end of the text
        { 0, 27, u"# One\n\ntwo\nlines here\n\nlast" }, // the whole text
        { 5, 0, u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        // Built at run time, as a file's text is: a literal's characters are not shared.
        auto document = std::make_optional(QString::fromUtf16(u"# One\n\ntwo\nlines here\n\nlast"));
        const QString before = *document;
        const BlockOrigin origin(0, *document, c.from, c.length, QString());
        EXPECT_EQ(origin.source(), QStringView(c.expected));
        EXPECT_EQ(origin.source().size(), c.length);
        if (c.length > 0) {
            EXPECT_EQ(origin.source().constData(), document->constData() + c.from);
        }

        QString copy = origin.source();
        copy.append(u'!');
        copy[0] = u'?';
        EXPECT_EQ(copy.size(), c.length + 1);
        EXPECT_EQ(origin.source(), QStringView(c.expected));
        EXPECT_EQ(*document, before);

        document->replace(0, 1, QStringLiteral("x"));
        document.reset();
        EXPECT_EQ(origin.source(), QStringView(c.expected));
        EXPECT_EQ(origin.source() + u'\n', QStringView(c.expected).toString() + u'\n');
    }
    // A text of static data has no buffer to share: its part is a copy.
    const BlockOrigin literal(0, QStringLiteral("static text"), 7, 4, QString());
    EXPECT_EQ(literal.source(), QStringLiteral("text"));
}

} // namespace
} // namespace wendroft
