/*
 * Checks how web assets are read from a pack: one data file with the bytes of all entries, and a
 * JSON index that gives each name an offset, a stored length, an original length and a compressed
 * flag. Most tests write a small pack through the folder fixture, load it and extract entries by
 * name. Bad input is refused at two points: an index of the wrong shape yields no pack at all,
 * while an entry whose numbers do not fit the data fails only when it is extracted. The last test
 * reads the pack that the build made.
 */
#include "Platform/Web/AssetPack.h"

#include "Platform/Web/WebAssets.h"
#include "WebAssetFixture.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using testing::deflateRaw;
using testing::WebFolderFixture;

std::unique_ptr<AssetPack> loadPack(const WebFolderFixture& folder)
{
    return AssetPack::load(folder.path() + QStringLiteral("/drawio.assets"),
        folder.path() + QStringLiteral("/drawio.index.json"));
}

// An unknown name and a refused entry both give nullopt, so an unknown name also records a
// failure. Otherwise a misspelt name would pass where a refusal is expected.
std::optional<QByteArray> extract(const AssetPack& pack, const QString& name)
{
    const AssetPack::Entry* entry = pack.entry(name);
    if (!entry) {
        ADD_FAILURE() << "no entry " << name.toStdString();
        return std::nullopt;
    }
    return pack.extract(*entry);
}

TEST(AssetPack, EntriesComeBackAsTheyWerePacked)
{
    const QByteArray script = QByteArray("window.x = 1;\n").repeated(200);
    WebFolderFixture folder;
    folder.addPlain(QStringLiteral("plain.txt"), "plain bytes");
    folder.addCompressed(QStringLiteral("js/app.js"), script);
    // An entry of zero length is valid, stored plain or compressed, and must come back as empty
    // bytes and not as a refusal.
    folder.addPlain(QStringLiteral("empty.txt"), QByteArray());
    folder.addCompressed(QStringLiteral("emptyCompressed.txt"), QByteArray());
    folder.writePack();
    const auto pack = loadPack(folder);
    ASSERT_NE(pack, nullptr);

    EXPECT_EQ(extract(*pack, QStringLiteral("plain.txt")), QByteArray("plain bytes"));
    EXPECT_EQ(extract(*pack, QStringLiteral("js/app.js")), script);
    EXPECT_EQ(extract(*pack, QStringLiteral("empty.txt")), QByteArray());
    EXPECT_EQ(extract(*pack, QStringLiteral("emptyCompressed.txt")), QByteArray());
    EXPECT_EQ(pack->entry(QStringLiteral("missing.js")), nullptr);
    EXPECT_EQ(pack->entry(QStringLiteral("/plain.txt")), nullptr); // names are exact
}

TEST(AssetPack, RefusesEntriesOutsideTheDataOrOfTheWrongLength)
{
    const QByteArray text = QByteArray("abcdefgh").repeated(64);
    // A sound stream that inflates to 8 x 64 = 512 bytes; the entries below that use it lie about
    // its length or cut it.
    const QByteArray packed = deflateRaw(text);
    WebFolderFixture folder;
    folder.addPlain(QStringLiteral("first"), "0123456789");
    // Offsets and lengths below are relative to a data file of 10 + stored bytes so far.
    folder.addEntry(QStringLiteral("pastEnd"), "xy", 2, false, 5, 100);
    folder.addEntry(QStringLiteral("negativeOffset"), "", 0, false, -1, 1);
    folder.addEntry(QStringLiteral("negativeLength"), "", 0, false, 0, -1);
    // Refused for its offset although it asks for no bytes.
    folder.addEntry(QStringLiteral("offsetAfterEnd"), "", 0, false, 10'000, 0);
    // The inflated size must equal the original length exactly: this entry claims 513 bytes and
    // the next 511, for a stream that gives 512.
    folder.addEntry(QStringLiteral("inflatesShort"), packed, text.size() + 1, true);
    folder.addEntry(QStringLiteral("inflatesLong"), packed, text.size() - 1, true);
    folder.addEntry(QStringLiteral("notDeflate"), "this is not deflate data", 24, true);
    folder.addEntry(
        QStringLiteral("truncatedDeflate"), packed.left(packed.size() / 2), text.size(), true);
    // Plain entries are held to the same upper limit on the original length as compressed ones.
    folder.addEntry(
        QStringLiteral("plainTooLarge"), "abc", AssetPack::kMaxOriginalLength + 1, false);
    folder.addEntry(QStringLiteral("negativeOriginal"), "abc", -3, false);
    folder.writePack();
    const auto pack = loadPack(folder);
    // The pack does load: the index has the right fields and types, and the numbers are judged in
    // extract().
    ASSERT_NE(pack, nullptr);

    for (const char* name : { "pastEnd", "negativeOffset", "negativeLength", "offsetAfterEnd",
             "inflatesShort", "inflatesLong", "notDeflate", "truncatedDeflate", "plainTooLarge",
             "negativeOriginal" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(extract(*pack, QString::fromUtf8(name)), std::nullopt);
    }
}

TEST(AssetPack, InflatesUpToSixteenMebibytesAndNoMore)
{
    const QByteArray zeros(AssetPack::kMaxOriginalLength, '\0');
    // Zeros pack very small, so the limit has to act on the inflated size; the stored size says
    // little about it.
    const QByteArray packed = deflateRaw(zeros);
    EXPECT_EQ(AssetPack::inflateRaw(packed, zeros.size()), zeros);

    const QByteArray oneMore = deflateRaw(zeros + QByteArray(1, '\0'));
    // The length given is the true one, so it is the limit alone that refuses it.
    EXPECT_EQ(AssetPack::inflateRaw(oneMore, zeros.size() + 1), std::nullopt);
}

TEST(AssetPack, IndexWithAnyBadEntryLoadsNoPack)
{
    struct Case
    {
        const char* name;
        const char* json;
    };
    // Each index breaks one rule on shape, presence or type. In the last, one sound entry does not
    // save the index from the bad one beside it.
    const Case cases[] = {
        { "NotJson", "{" },
        { "NotAnObject", "[]" },
        { "EntryNotAnObject", R"({"a": 1})" },
        { "MissingCompressed", R"({"a": {"offset": 0, "length": 0, "originalLength": 0}})" },
        { "MissingOffset", R"({"a": {"length": 0, "originalLength": 0, "compressed": false}})" },
        { "OffsetAsText",
            R"({"a": {"offset": "0", "length": 0, "originalLength": 0, "compressed": false}})" },
        { "FractionalLength",
            R"({"a": {"offset": 0, "length": 1.5, "originalLength": 0, "compressed": false}})" },
        { "CompressedAsNumber",
            R"({"a": {"offset": 0, "length": 0, "originalLength": 0, "compressed": 0}})" },
        { "OneGoodOneBad",
            R"({"good": {"offset": 0, "length": 0, "originalLength": 0, "compressed": false},
             "bad": {"offset": 0, "length": 0, "originalLength": 0}})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AssetPack::decodeIndex(QByteArray(c.json)), std::nullopt);
    }
    // An index without entries is valid, which is why the result is optional: present and empty
    // here, absent for a bad index.
    const auto empty = AssetPack::decodeIndex("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

TEST(AssetPack, MissingFilesLoadNoPack)
{
    WebFolderFixture folder;
    EXPECT_EQ(loadPack(folder), nullptr);
    folder.write(QStringLiteral("drawio.index.json"), "{}");
    EXPECT_EQ(loadPack(folder), nullptr); // index without data file
    // An empty data file is enough when the index names no entries.
    folder.write(QStringLiteral("drawio.assets"), QByteArray());
    EXPECT_NE(loadPack(folder), nullptr);
}

// The pack the build makes from the draw.io package: what the render page and the drawing
// editor load from it must come out whole.
TEST(AssetPack, BuiltPackServesTheDrawioApplication)
{
    const WebAssets& assets = WebAssets::shared();
    ASSERT_TRUE(assets.hasPack());
    for (const char* path :
        { "index.html", "js/viewer-static.min.js", "js/app.min.js", "styles/grapheditor.css" }) {
        SCOPED_TRACE(path);
        const auto body = assets.asset(QString::fromUtf8(path));
        ASSERT_TRUE(body);
        // A size above 1000 bytes rules out an empty or placeholder body without tying the test to
        // exact contents.
        EXPECT_GT(body->size(), 1000);
    }
    // The pack does not carry this one, and asking for it gives no value.
    EXPECT_EQ(assets.asset(QStringLiteral("electron.js")), std::nullopt);
}

} // namespace
} // namespace wendroft
