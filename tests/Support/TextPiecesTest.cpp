/*
 * Checks that text held in several pieces reads the same as one joined string. slicesOf gathers
 * what the slice readers hand over, and a table of cases runs it on the pieces and on the joined
 * string, so both must be cut at the same places. Other checks compare stretches taken with mid
 * against QString's own and let a reader stop early.
 */
#include "Support/TextPieces.h"

#include "Support/PiecesOf.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using test::piecesOf;

// readUnsplit takes no start, so from has no effect when unsplit is true.
QStringList slicesOf(const TextPieces& text, qsizetype from, qsizetype width, bool unsplit)
{
    QStringList slices;
    const auto take = [&](QStringView slice) {
        slices.append(slice.toString());
        return true;
    };
    if (unsplit)
        text.readUnsplit(width, take);
    else
        text.readSlices(from, width, take);
    return slices;
}

TEST(TextPieces, SlicesCrossPiecesAndMidReadsAnyStretch)
{
    // One character in two UTF-16 units. The pieces below part it between its halves and include
    // an empty piece; joined they are ten units long, with the pair at 6 and 7.
    const QString face = QStringLiteral("\U0001F600");
    const QStringList pieces { QStringLiteral("ab"), QString(), QStringLiteral("cde"),
        QStringLiteral("f") + face.front(), face.back() + QStringLiteral("gh") };
    const QString joined = pieces.join(QString());
    struct Case
    {
        const char* name;
        qsizetype from;
        qsizetype width;
        bool unsplit;
        QStringList slices;
    };
    // In the last case a width of 7 would end between the halves of the pair, so the first slice
    // must shrink to six units and the pair opens the next one.
    const Case cases[] = {
        { "pairs of characters", 0, 2, false,
            { QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef"), QString(face),
                QStringLiteral("gh") } },
        { "from inside a piece", 1, 4, false,
            { QStringLiteral("bcde"), QStringLiteral("f") + face + u'g', QStringLiteral("h") } },
        { "one slice", 0, 100, false, { joined } },
        { "from the end", 10, 3, false, {} },
        { "a pair is never split", 0, 6, true,
            { QStringLiteral("abcdef"), face + QStringLiteral("gh") } },
        { "a pair split at the first width", 0, 7, true,
            { QStringLiteral("abcdef"), face + QStringLiteral("gh") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slicesOf(piecesOf(pieces), c.from, c.width, c.unsplit), c.slices);
        EXPECT_EQ(slicesOf(TextPieces(joined), c.from, c.width, c.unsplit), c.slices);
    }
    const TextPieces text = piecesOf(pieces);
    EXPECT_EQ(text.size(), joined.size());
    EXPECT_FALSE(text.isWhole());
    EXPECT_EQ(text.joined(), joined);
    for (qsizetype from = 0; from <= joined.size(); ++from) {
        for (qsizetype length = 0; from + length <= joined.size(); ++length)
            EXPECT_EQ(text.mid(from, length), joined.mid(from, length)) << from << ' ' << length;
    }
}

TEST(TextPieces, AReaderThatStopsEndsTheReading)
{
    // A width of 2 cuts the six units into three slices. The reader refuses the second, so the
    // third must not arrive.
    int slices = 0;
    EXPECT_FALSE(piecesOf({ QStringLiteral("abc"), QStringLiteral("def") })
                     .readSlices(0, 2, [&](QStringView) { return ++slices < 2; }));
    EXPECT_EQ(slices, 2);
    // Empty text has no slice to refuse, so even this reader gives true.
    EXPECT_TRUE(TextPieces().readUnsplit(4, [](QStringView) { return false; }));
}

} // namespace
} // namespace wendroft
