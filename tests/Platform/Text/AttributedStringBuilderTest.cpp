/*
 * Checks that AttributedStringBuilder gives the same strings as plain edits of AttributedString.
 * The functions appendedPlainly and withAdded make the reference result, and built makes the
 * builder's. Several tests run over the pieces from cases(), which mix empty texts, equal
 * neighbours and objects compared by value or by identity; others use seeded random sequences or a
 * few fixed appends. Taking the result with finished() empties the builder, so a test that goes on
 * with the same builder starts again from an empty text.
 */
#include "Platform/Text/AttributedStringBuilder.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace wendroft {
namespace {

// Compared by value, so two instances holding the same number are equal attribute values.
class Tag : public AttributeObject
{
public:
    explicit Tag(int value)
        : m_value(value)
    { }
    // A Marker fails the cast and gives null, so objects of different classes are unequal instead
    // of being read as a Tag.
    bool isEqual(const AttributeObject& other) const override
    {
        const auto* tag = dynamic_cast<const Tag*>(&other);
        return tag && tag->m_value == m_value;
    }
    // Equal tags must have equal hashes, and both follow from the same number.
    std::size_t hash() const override { return std::size_t(m_value); }

private:
    int m_value;
};

// Compared by identity (the default).
class Marker : public AttributeObject
{
};

const QString kStyle = QStringLiteral("style");
const QString kBlock = QStringLiteral("block");
const QString kOrigin = QStringLiteral("origin");

// The input of one append: a text and the single map that holds for every character of it.
struct Piece
{
    QString text;
    Attributes attributes;
};

// The reference: the same pieces joined with the plain edits of AttributedString.
AttributedString appendedPlainly(const std::vector<Piece>& pieces)
{
    // Each piece first becomes a string of its own, so the joining of equal neighbours is left to
    // AttributedString::append.
    AttributedString result;
    for (const Piece& piece : pieces)
        result.append(AttributedString(piece.text, piece.attributes));
    return result;
}

// Passes each text as a view. The pieces outlive the builder here, so no view is left without its
// text.
AttributedString built(const std::vector<Piece>& pieces)
{
    AttributedStringBuilder builder;
    for (const Piece& piece : pieces)
        builder.append(QStringView(piece.text), piece.attributes);
    return builder.finished();
}

struct Case
{
    const char* name;
    std::vector<Piece> pieces;
};

// Makes new objects on each call. Markers compare by identity, so both sides of a comparison must
// use the pieces of one call; those of a second call would differ even where the table looks the
// same.
std::vector<Case> cases()
{
    const Attributes bold { { kStyle, 1 } };
    const Attributes italic { { kStyle, 2 } };
    const Attributes marker { { kBlock, std::make_shared<Marker>() } };
    const Attributes otherMarker { { kBlock, std::make_shared<Marker>() } };
    const Attributes both { { kStyle, 1 }, { kBlock, std::make_shared<Tag>(3) } };
    // EmptyPiecesAddNoRun should come out as "ab" in one plain run: the bold and italic pieces
    // hold no characters and must not keep "a" and "b" apart. In IdentityObjectsStayApart the
    // outer pieces share a marker, but the middle one has another, so three runs remain.
    return {
        { "Nothing", {} },
        { "EmptyPiecesAddNoRun", { { "", bold }, { "a", {} }, { "", italic }, { "b", {} } } },
        { "EqualNeighboursMerge", { { "ab", bold }, { "cd", Attributes { { kStyle, 1 } } } } },
        { "PlainBetweenStyled",
            { { "a", {} }, { "b", bold }, { "c", {} }, { "d", {} }, { "e", bold } } },
        { "AlternatingStyles", { { "a", bold }, { "b", italic }, { "c", bold }, { "d", italic } } },
        { "ValueEqualObjectsMerge",
            { { "a", { { kBlock, std::make_shared<Tag>(3) } } },
                { "b", { { kBlock, std::make_shared<Tag>(3) } } } } },
        { "IdentityObjectsStayApart", { { "a", marker }, { "b", otherMarker }, { "c", marker } } },
        { "SameObjectMerges", { { "a", marker }, { "b", marker } } },
        { "MapsOfSeveralKeys", { { "a", both }, { "b", bold }, { "c", both }, { "d", both } } },
        { "ParagraphTerminators",
            { { "a\n", bold }, { "\r\n", bold }, { QString(QChar(0x2029)), {} },
                { "b", italic } } },
    };
}

TEST(AttributedStringBuilder, AppendsEqualTheSamePlainAppends)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(built(c.pieces), appendedPlainly(c.pieces));
    }
}

TEST(AttributedStringBuilder, AppendedStringsKeepTheirRunsAndMergeAtTheSeam)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AttributedString part = appendedPlainly(c.pieces);
        AttributedStringBuilder builder;
        // The styled "x" gives the part a run to meet. A part that begins with style 1 joins it:
        // EqualNeighboursMerge ends as "xabcdabcd" in a single run.
        builder.append(QStringLiteral("x"), Attributes { { kStyle, 1 } });
        builder.append(part);
        // The second copy sets the part's end against its own start, a seam that one append does
        // not have.
        builder.append(part);

        AttributedString expected(QStringLiteral("x"), { { kStyle, 1 } });
        expected.append(part);
        expected.append(part);
        EXPECT_EQ(builder.finished(), expected);
    }
}

TEST(AttributedStringBuilder, AppendedRangeEqualsTheSubstring)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AttributedString part = appendedPlainly(c.pieces);
        // Tries every range, with empty ones at each position and at the very end: a part of 4
        // characters has 5 + 4 + 3 + 2 + 1 = 15 ranges.
        for (int location = 0; location <= part.length(); ++location) {
            for (int length = 0; location + length <= part.length(); ++length) {
                SCOPED_TRACE(location);
                SCOPED_TRACE(length);
                AttributedStringBuilder builder;
                builder.append(QStringLiteral("x"), Attributes { { kStyle, 1 } });
                builder.append(part, { location, length });
                AttributedString expected(QStringLiteral("x"), { { kStyle, 1 } });
                expected.append(part.attributedSubstring({ location, length }));
                ASSERT_EQ(builder.finished(), expected);
            }
        }
    }
}

// What the builder must equal when added goes onto every run of a part: the part appended
// plainly, then the attributes added over its range.
AttributedString withAdded(
    AttributedString prefix, const AttributedString& part, const Attributes& added)
{
    // Read before the append, since this is where the part will begin. The prefix comes by value,
    // so the caller's string stays as it was.
    const int start = prefix.length();
    prefix.append(part);
    prefix.addAttributes(added, { start, part.length() });
    return prefix;
}

TEST(AttributedStringBuilder, AddedAttributesGoOntoEveryRunAndWin)
{
    // Several cases already carry kBlock, so the added value has to replace theirs. In
    // IdentityObjectsStayApart this gives all three pieces the same map, and runs that were apart
    // in the part become one in the result.
    const Attributes added { { kBlock, std::make_shared<Tag>(9) }, { kOrigin, 4 } };
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AttributedString part = built(c.pieces);
        const AttributedString plainPart = appendedPlainly(c.pieces);

        // Once into an empty builder, then after a run equal to the part's first merged run.
        AttributedStringBuilder builder;
        builder.append(part, { 0, part.length() }, added);
        EXPECT_EQ(builder.finished(), withAdded({}, plainPart, added));

        // A part that begins plain, such as PlainBetweenStyled, has exactly the added attributes
        // on its "a" afterwards, so that letter joins the run of "p".
        const AttributedString prefix(QStringLiteral("p"), added);
        builder.append(QStringLiteral("p"), added);
        builder.append(part, { 0, part.length() }, added);
        EXPECT_EQ(builder.finished(), withAdded(prefix, plainPart, added));
    }
}

TEST(AttributedStringBuilder, RandomSequencesAgreeWithPlainAppends)
{
    // More distinct maps than the builder remembers while it adds attributes, some equal by
    // value and some only by identity, in random order.
    const auto sharedMarker = std::make_shared<Marker>();
    // Counted from zero, entries 1 and 3 are equal by value and have to merge when drawn one after
    // the other, while the two Marker entries stay apart.
    const std::vector<Attributes> maps { {}, { { kStyle, 1 } }, { { kStyle, 2 } },
        { { kStyle, 1 } }, { { kBlock, sharedMarker } }, { { kBlock, std::make_shared<Marker>() } },
        { { kBlock, std::make_shared<Tag>(5) } },
        { { kBlock, std::make_shared<Tag>(5) }, { kStyle, 3 } }, { { kOrigin, 1 } },
        { { kOrigin, QStringLiteral("o") }, { kStyle, 2 } } };
    // The first choice adds nothing. The third replaces kBlock, so runs that differed only in
    // their block get the same map and have to merge.
    const std::vector<Attributes> addedChoices { {}, { { kOrigin, 7 } },
        { { kBlock, sharedMarker }, { kOrigin, 8 } } };
    // The fixed seed repeats the same engine output on every run, so a failing round can be
    // reached again.
    std::mt19937 random(11);
    // Draws from 0 to bound - 1. The bound must be at least 1, as the distribution needs a range
    // that is not reversed.
    const auto below
        = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<Piece> pieces;
        // Up to 23 pieces of 0 to 2 equal letters, so some pieces are empty and a round may have
        // no piece at all.
        for (int n = below(24); n > 0; --n)
            pieces.push_back(
                { QString(below(3), QChar(u'a' + below(3))), maps[below(int(maps.size()))] });
        const Attributes& added = addedChoices[below(int(addedChoices.size()))];

        AttributedStringBuilder partBuilder;
        for (const Piece& piece : pieces)
            partBuilder.append(piece.text, piece.attributes);
        const AttributedString part = partBuilder.finished();
        AttributedStringBuilder builder;
        builder.append(part, { 0, part.length() }, added);
        ASSERT_EQ(builder.finished(), withAdded({}, appendedPlainly(pieces), added));
        // Appending with added attributes must not write them into the part that is read.
        ASSERT_EQ(part, appendedPlainly(pieces));

        // A stretch of it, as the paragraphs of one text are copied out of it one at a time.
        const int location = below(part.length() + 1);
        // The bound is what remains after location, so the range never passes the end: at location
        // == length, below(1) gives 0 and the range is empty.
        const TextRange range { location, below(part.length() - location + 1) };
        builder.append(part, range, added);
        ASSERT_EQ(builder.finished(),
            withAdded({}, appendedPlainly(pieces).attributedSubstring(range), added));
    }
}

TEST(AttributedStringBuilder, FinishedEmptiesTheBuilderForReuse)
{
    AttributedStringBuilder builder;
    builder.append(QStringLiteral("one"), Attributes { { kStyle, 1 } });
    EXPECT_EQ(builder.finished(), AttributedString(QStringLiteral("one"), { { kStyle, 1 } }));
    EXPECT_EQ(builder.length(), 0);
    EXPECT_TRUE(builder.finished().isEmpty());

    // Reserving room must not show in the content, and the plain "two" must not pick up the style
    // of the text taken out before.
    builder.reserve(10, 2);
    builder.append(QStringLiteral("two"), {});
    EXPECT_EQ(builder.string(), QStringLiteral("two"));
    EXPECT_EQ(builder.finished(), AttributedString(QStringLiteral("two")));
}

TEST(AttributedStringBuilder, AppendingItselfDoublesItsText)
{
    AttributedStringBuilder builder;
    builder.append(QStringLiteral("a"), Attributes { { kStyle, 1 } });
    builder.append(QStringLiteral("b"), {});
    // Takes out the whole text, so own is "ab" in two runs and the builder is empty. The two
    // appends then make "abab", with kOrigin on the last two characters only.
    const AttributedString own = builder.takeFrom(0);
    builder.append(own);
    builder.append(own, { 0, own.length() }, Attributes { { kOrigin, 1 } });

    AttributedString expected(QStringLiteral("a"), { { kStyle, 1 } });
    expected.append(AttributedString(QStringLiteral("b")));
    // The first argument is copied and grown as the prefix while the second is still read as the
    // part; only then is the result assigned.
    expected = withAdded(expected, expected, { { kOrigin, 1 } });
    EXPECT_EQ(builder.finished(), expected);
}

// Taking the end of the text out leaves the rest as it was built and gives the end as it would
// have been built on its own, from any position: between runs, inside one, at either end.
TEST(AttributedStringBuilder, TakingFromAPositionSplitsTheTextThere)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AttributedString whole = appendedPlainly(c.pieces);
        // Position 0 takes everything out and position length() takes nothing.
        for (int position = 0; position <= whole.length(); ++position) {
            SCOPED_TRACE(position);
            AttributedStringBuilder builder;
            for (const Piece& piece : c.pieces)
                builder.append(QStringView(piece.text), piece.attributes);
            const int length = whole.length() - position;
            EXPECT_EQ(builder.takeFrom(position), whole.attributedSubstring({ position, length }));
            EXPECT_EQ(builder.length(), position);
            // One more append shows that the shortened text still joins runs: where what is left
            // ends in style 1, the "z" belongs to that run.
            builder.append(QStringLiteral("z"), Attributes { { kStyle, 1 } });
            AttributedString kept = whole.attributedSubstring({ 0, position });
            kept.append(AttributedString(QStringLiteral("z"), { { kStyle, 1 } }));
            EXPECT_EQ(builder.finished(), kept);
        }
    }
}

// Characters replaced inside one run, by a longer, as long or shorter text, read as the same
// edit of the finished text: the new text takes the run's attributes.
TEST(AttributedStringBuilder, ReplacingCharactersInsideARunKeepsItsAttributes)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const AttributedString whole = appendedPlainly(c.pieces);
        for (int position = 0; position < whole.length(); ++position) {
            TextRange run;
            whole.attributes(position, &run);
            // Growing the length only up to the end of the run around position keeps each
            // replacement within one set of attributes.
            for (int length = 1; position + length <= run.end(); ++length) {
                // The first text has 7 characters, longer than any run in the table; "z" is as
                // long as a replaced length of 1 and shorter than the others.
                for (const QString& text : { QStringLiteral("[^note]"), QStringLiteral("z") }) {
                    SCOPED_TRACE(testing::Message()
                        << position << " " << length << " " << text.toStdString());
                    AttributedStringBuilder builder;
                    for (const Piece& piece : c.pieces)
                        builder.append(QStringView(piece.text), piece.attributes);
                    builder.replace(position, length, text);
                    AttributedString expected = whole;
                    expected.replaceCharacters({ position, length }, text);
                    EXPECT_EQ(builder.finished(), expected);
                }
            }
        }
    }
}

} // namespace
} // namespace wendroft
