/*
 * Checks AttributedString against NaiveText, a slow model that is simple enough to trust by
 * reading. RandomEdits draws ranges, texts and attributes from a seed, applyRandomEdit makes the
 * same change to both models, and the expect functions then compare runs, queries for one key and
 * paragraph ranges. The other tests use fixed tables and edits for inherited attributes, paragraph
 * ends, chunk borders, character clusters and the independence of copies. All draws of one random
 * run come from one generator, so adding or removing a draw changes every step after it.
 */
#include "Platform/Text/AttributedString.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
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
    bool isEqual(const AttributeObject& other) const override
    {
        // Null for an object of another class, which makes a Tag and a Marker unequal.
        const auto* tag = dynamic_cast<const Tag*>(&other);
        return tag && tag->m_value == m_value;
    }
    std::size_t hash() const override { return std::size_t(m_value); }

private:
    int m_value;
};

// Compared by identity (the default).
class Marker : public AttributeObject
{
};

const QString kKeys[] = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };

// The reference: one attribute map per UTF-16 unit, with paragraphs found by a plain scan.
struct NaiveText
{
    QString text;
    // Kept at exactly one entry per unit of text; every function that indexes it by a text
    // position relies on that.
    std::vector<Attributes> attributes;

    int length() const { return int(text.size()); }

    // Replaces the same span in the text and in the maps. The range must lie inside the text, and
    // newAttributes needs one map per unit of newText. Replacing { 1, 2 } in "abcd" with "x" drops
    // maps 1 and 2 and puts the new one at 1, leaving three units and three maps.
    void replace(
        TextRange range, const QString& newText, const std::vector<Attributes>& newAttributes)
    {
        text.replace(range.location, range.length, newText);
        attributes.erase(attributes.begin() + range.location, attributes.begin() + range.end());
        // Erasing invalidates iterators from the erased place on, so the position is computed anew
        // from begin().
        attributes.insert(
            attributes.begin() + range.location, newAttributes.begin(), newAttributes.end());
    }

    NaiveText mid(TextRange range) const
    {
        return { text.mid(range.location, range.length),
            { attributes.begin() + range.location, attributes.begin() + range.end() } };
    }

    // Appends one unit at a time and leaves it to append() to join equal neighbours, so the result
    // should have the same runs as a string that reached this content by edits.
    AttributedString build() const
    {
        AttributedString result;
        for (int i = 0; i < length(); ++i)
            result.append(AttributedString(text.mid(i, 1), attributes[i]));
        return result;
    }

    // Gives the offsets just after each terminator, in ascending order. "a\r\nb" gives only 3, as
    // the CR waits for its LF, while "a\n\rb" gives 2 and 3. U+2028 is not a terminator here.
    std::vector<int> paragraphBreaks() const
    {
        std::vector<int> breaks;
        for (int i = 0; i < length(); ++i) {
            const QChar c = text[i];
            const bool crBeforeLf = c == u'\r' && i + 1 < length() && text[i + 1] == u'\n';
            if (c == u'\n' || c == QChar(0x2029) || (c == u'\r' && !crBeforeLf))
                breaks.push_back(i + 1);
        }
        return breaks;
    }

    // The paragraph starts at the last break at or before the range and ends at the first break
    // after its last character. For "a\nb\nc" the breaks are 2 and 4: { 1, 2 } has its last
    // character at 2, so the end is 4 and the result { 0, 4 }. Without any break the whole text is
    // the answer.
    TextRange paragraphRange(TextRange range) const
    {
        int start = 0;
        int end = length();
        // An empty range has no last character, so its position is used. A range ending just after
        // a terminator must not reach into the next paragraph, hence the - 1: { 0, 2 } in "a\nb"
        // stays { 0, 2 }.
        const int last = range.isEmpty() ? range.location : range.end() - 1;
        for (const int at : paragraphBreaks()) {
            if (at <= range.location)
                start = at;
            if (at > last && at < end)
                end = at;
        }
        return { start, end - start };
    }
};

// Tells a missing key from a key that holds a null value: only the first gives nullopt.
std::optional<AttributeValue> valueOf(const Attributes& attributes, const QString& key)
{
    const auto it = attributes.constFind(key);
    return it == attributes.cend() ? std::nullopt : std::optional<AttributeValue>(*it);
}

class RandomEdits
{
public:
    explicit RandomEdits(unsigned seed)
        : m_random(seed)
    {
        const auto sameTag = std::make_shared<Tag>(1);
        // Two values are equal tags in separate objects and two are markers that equal only
        // themselves, so random neighbours include both kinds: those that must merge although the
        // objects differ, and those that must not merge although they look alike.
        m_values = { AttributeValue(1), AttributeValue(2), AttributeValue(QStringLiteral("x")),
            AttributeValue(QColor(Qt::red)), AttributeValue(sameTag),
            AttributeValue(std::make_shared<Tag>(1)), // equal to sameTag, another object
            AttributeValue(std::make_shared<Tag>(2)), AttributeValue(std::make_shared<Marker>()),
            AttributeValue(std::make_shared<Marker>()) };
    }

    // The bound must be at least 1; callers that may have a length of 0 add 1 before they draw.
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }

    // Always fits a text of this length and is often empty. For length 5, location 5 leaves
    // below(1), which is 0, so the range is { 5, 0 } at the end of the text.
    TextRange range(int length)
    {
        const int location = below(length + 1);
        return { location, below(length - location + 1) };
    }

    QString key() { return kKeys[below(3)]; }
    AttributeValue value() { return m_values[std::size_t(below(int(m_values.size())))]; }

    // Holds up to two entries. Both draws may give the same key, in which case the later value
    // replaces the earlier one.
    Attributes attributes()
    {
        Attributes result;
        const int count = below(3);
        for (int i = 0; i < count; ++i)
            result.insert(key(), value());
        return result;
    }

    QString text(int maxLength)
    {
        // CR and LF are separate units, so pairs arise by chance and later edits split or join
        // them. The line separator is there because it must not end a paragraph. The draw below
        // uses the size of this table.
        static const QChar kUnits[]
            = { u'x', u'y', u'\n', u'\r', QChar(0x2028), QChar(0x2029), u' ' };
        QString result;
        const int length = below(maxLength + 1);
        for (int i = 0; i < length; ++i)
            result += kUnits[below(7)];
        return result;
    }

    NaiveText attributedText(int maxLength)
    {
        NaiveText result;
        result.text = text(maxLength);
        // Runs of a few characters with one map, so neighbours are sometimes equal.
        while (int(result.attributes.size()) < result.length()) {
            const Attributes shared = attributes();
            // A run takes 1 to 3 characters but stops at the end of the text, which keeps one map
            // per unit.
            for (int n = 1 + below(3); n > 0 && int(result.attributes.size()) < result.length();
                 --n)
                result.attributes.push_back(shared);
        }
        return result;
    }

private:
    std::mt19937 m_random;
    std::vector<AttributeValue> m_values;
};

// Compares content and runs in two ways: by asking at every index, then by one enumeration over
// the whole text. Its fatal checks only return from this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void expectRunsMatch(const AttributedString& actual, const NaiveText& expected)
{
    ASSERT_EQ(actual.string(), expected.text);
    ASSERT_EQ(actual.length(), expected.length());
    for (int i = 0; i < expected.length(); ++i) {
        TextRange run;
        ASSERT_EQ(actual.attributes(i, &run), expected.attributes[std::size_t(i)]) << "at " << i;
        ASSERT_TRUE(run.contains(i));
        // Everything inside the reported run must have the same map in the model; the next checks
        // then show that it could not have been longer.
        for (int j = run.location; j < run.end(); ++j)
            ASSERT_EQ(expected.attributes[std::size_t(j)], expected.attributes[std::size_t(i)]);
        // Maximal: the characters just outside the run differ.
        if (run.location > 0) {
            ASSERT_NE(expected.attributes[std::size_t(run.location - 1)],
                expected.attributes[std::size_t(i)]);
        }
        if (run.end() < expected.length()) {
            ASSERT_NE(
                expected.attributes[std::size_t(run.end())], expected.attributes[std::size_t(i)]);
        }
    }
    // Stays unset until the first run, because an empty map is a real value for plain text and
    // cannot mean "none yet".
    std::optional<Attributes> previous;
    int covered = 0;
    actual.enumerateAttributes(
        { 0, actual.length() }, [&](const Attributes& attributes, TextRange range, bool&) {
            // Each run must start where the one before it ended, so gaps, overlaps and a wrong
            // order all fail here; the check after the loop catches an end that is missing.
            EXPECT_EQ(range.location, covered);
            EXPECT_FALSE(range.isEmpty());
            if (previous) {
                EXPECT_NE(*previous, attributes) << "adjacent runs are equal at " << range.location;
            }
            previous = attributes;
            covered = range.end();
        });
    EXPECT_EQ(covered, actual.length());
}

void expectKeyQueriesMatch(
    const AttributedString& actual, const NaiveText& expected, RandomEdits& random)
{
    // A query needs a character to ask about, and an empty text has none.
    if (expected.length() == 0)
        return;
    const QString key = random.key();
    // The index is drawn from inside this range, so it must not be empty. An empty draw becomes
    // one character: with 5 characters, { 3, 0 } becomes { 3, 1 }, and { 5, 0 }, which has no
    // character after it, becomes { 0, 1 }.
    const TextRange limit = [&] {
        TextRange r = random.range(expected.length());
        return r.isEmpty() ? TextRange { r.location == expected.length() ? 0 : r.location, 1 } : r;
    }();
    const int index = limit.location + random.below(limit.length);
    const auto valueAt = [&](int i) { return valueOf(expected.attributes[std::size_t(i)], key); };

    // Without a limit only a constant value over the reported range is required, not the longest
    // such range.
    TextRange effective;
    ASSERT_EQ(actual.attribute(key, index, &effective), valueAt(index));
    for (int j = effective.location; j < effective.end(); ++j)
        ASSERT_EQ(valueAt(j), valueAt(index));

    TextRange longest;
    ASSERT_EQ(actual.attribute(key, index, &longest, limit), valueAt(index));
    // With a limit the range must be the longest one inside it, found here by walking outwards
    // from the index. If the value holds from 2 to 7 and the limit is { 3, 3 }, the answer for
    // index 4 is { 3, 3 }.
    int start = index;
    while (start > limit.location && valueAt(start - 1) == valueAt(index))
        --start;
    int end = index + 1;
    while (end < limit.end() && valueAt(end) == valueAt(index))
        ++end;
    ASSERT_EQ(longest, (TextRange { start, end - start }));

    // May be empty; covered then begins at the end already, and the last check holds without a
    // call.
    const TextRange range = random.range(expected.length());
    int covered = range.location;
    // The outer optional says whether a part has come yet, the inner one whether the key was
    // present. Neighbouring parts must differ in this key, even where only other keys separate the
    // runs.
    std::optional<std::optional<AttributeValue>> previous;
    actual.enumerateAttribute(
        key, range, [&](const std::optional<AttributeValue>& value, TextRange part, bool&) {
            EXPECT_EQ(part.location, covered);
            for (int j = part.location; j < part.end(); ++j)
                EXPECT_EQ(valueAt(j), value);
            if (previous) {
                EXPECT_NE(*previous, value);
            }
            previous = value;
            covered = part.end();
        });
    EXPECT_EQ(covered, range.end());
}

void expectParagraphsMatch(
    const AttributedString& actual, const NaiveText& expected, RandomEdits& random)
{
    for (int i = 0; i < 4; ++i) {
        const TextRange range = random.range(expected.length());
        ASSERT_EQ(actual.paragraphRange(range), expected.paragraphRange(range))
            << "for {" << range.location << ", " << range.length << "}";
    }
}

// One random edit applied to both models.
void applyRandomEdit(AttributedString& actual, NaiveText& expected, RandomEdits& random)
{
    // Drawn from the model's length, which equals the string's length before each edit, so the
    // range is valid for both. Each case makes its other draws first and then gives the same
    // values to both sides.
    const TextRange range = random.range(expected.length());
    switch (random.below(10)) {
    case 0: {
        const QString text = random.text(4);
        // Plain text takes the attributes of the first replaced character. An insertion takes
        // those of the character before it, or at the start those of the first character; in an
        // empty text it has none. They are read here because the model's replacement erases them.
        Attributes inherited;
        if (!range.isEmpty())
            inherited = expected.attributes[std::size_t(range.location)];
        else if (range.location > 0)
            inherited = expected.attributes[std::size_t(range.location - 1)];
        else if (expected.length() > 0)
            inherited = expected.attributes[0];
        actual.replaceCharacters(range, text);
        expected.replace(range, text, std::vector<Attributes>(std::size_t(text.size()), inherited));
        break;
    }
    case 1: {
        const NaiveText text = random.attributedText(6);
        // Replacing with an attributed string inherits nothing: the new characters bring their own
        // maps, plain ones included.
        actual.replaceCharacters(range, text.build());
        expected.replace(range, text.text, text.attributes);
        break;
    }
    case 2: {
        const Attributes attributes = random.attributes();
        actual.setAttributes(attributes, range);
        for (int i = range.location; i < range.end(); ++i)
            expected.attributes[std::size_t(i)] = attributes;
        break;
    }
    case 3: {
        const QString key = random.key();
        const AttributeValue value = random.value();
        actual.addAttribute(key, value, range);
        for (int i = range.location; i < range.end(); ++i)
            expected.attributes[std::size_t(i)].insert(key, value);
        break;
    }
    case 4: {
        const Attributes attributes = random.attributes();
        actual.addAttributes(attributes, range);
        for (int i = range.location; i < range.end(); ++i)
            expected.attributes[std::size_t(i)].insert(attributes);
        break;
    }
    case 5: {
        const QString key = random.key();
        actual.removeAttribute(key, range);
        for (int i = range.location; i < range.end(); ++i)
            expected.attributes[std::size_t(i)].remove(key);
        break;
    }
    case 6:
        actual.deleteCharacters(range);
        expected.replace(range, {}, {});
        break;
    case 7: {
        const NaiveText text = random.attributedText(5);
        // The insertion uses only the start of the range and removes nothing; the other branch
        // adds at the end whatever the range is.
        if (random.below(2) == 0) {
            actual.insert(text.build(), range.location);
            expected.replace({ range.location, 0 }, text.text, text.attributes);
        } else {
            actual.append(text.build());
            expected.replace({ expected.length(), 0 }, text.text, text.attributes);
        }
        break;
    }
    case 8: {
        // Substrings, including replacing a span with a part of the string itself.
        const AttributedString part = actual.attributedSubstring(range);
        // A copy made before the edit. The target may overlap the range it came from, and the
        // model must not read maps that the replacement has already moved.
        const NaiveText expectedPart = expected.mid(range);
        ASSERT_EQ(part, expectedPart.build());
        const TextRange target = random.range(expected.length());
        actual.replaceCharacters(target, part);
        expected.replace(target, expectedPart.text, expectedPart.attributes);
        break;
    }
    case 9: {
        // The same characters with other runs, written in one edit.
        NaiveText restyled = expected.mid(range);
        // About half of the characters draw a new map and the others keep theirs, so the new runs
        // begin and end at places unrelated to the old ones.
        for (Attributes& attributes : restyled.attributes) {
            if (random.below(2) == 0)
                attributes = random.attributes();
        }
        actual.setAttributes(restyled.build(), range.location);
        // The text is replaced with itself, so in the model only the maps change, as in the
        // string.
        expected.replace(range, restyled.text, restyled.attributes);
        break;
    }
    }
}

TEST(AttributedString, RandomEditsAgreeWithPerCharacterModel)
{
    // Each seed starts from empty strings and makes 800 edits, with every query checked after
    // every one of them.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        RandomEdits random(seed);
        AttributedString actual;
        NaiveText expected;
        AttributedString snapshot;
        NaiveText expectedSnapshot;
        for (int step = 0; step < 800; ++step) {
            SCOPED_TRACE(step);
            // The snapshot is taken every 50 steps but compared at each step, so an edit that
            // writes through to a copy shows at once and not only when the next snapshot is taken.
            if (step % 50 == 0) {
                snapshot = actual;
                expectedSnapshot = expected;
            }
            applyRandomEdit(actual, expected, random);
            // Keep the text short so that every query can be checked against every index.
            if (expected.length() > 48) {
                // The text has at least 49 characters here, so the first 24 always exist and at
                // least 25 remain.
                actual.deleteCharacters({ 0, 24 });
                expected.replace({ 0, 24 }, {}, {});
            }
            ASSERT_NO_FATAL_FAILURE(expectRunsMatch(actual, expected));
            ASSERT_NO_FATAL_FAILURE(expectKeyQueriesMatch(actual, expected, random));
            ASSERT_NO_FATAL_FAILURE(expectParagraphsMatch(actual, expected, random));
            ASSERT_EQ(actual, expected.build());
            ASSERT_NO_FATAL_FAILURE(expectRunsMatch(snapshot, expectedSnapshot));
            if (expected.length() > 0) {
                // Shows that == also notices a small difference. The key is none of those that the
                // edits use, so changing one character must make the strings unequal.
                AttributedString changed = actual;
                changed.addAttribute(
                    QStringLiteral("other"), 1, { random.below(expected.length()), 1 });
                EXPECT_NE(changed, actual);
            }
        }
    }
}

TEST(AttributedString, ValueEqualObjectsMergeAndIdentityObjectsDoNot)
{
    const QString key = QStringLiteral("k");
    AttributedString text(
        QStringLiteral("ab"), { { key, AttributeValue(std::make_shared<Tag>(7)) } });
    // Another object with the same number: "b" is written again, but its value still equals that
    // of "a", so both stay in one run.
    text.addAttribute(key, AttributeValue(std::make_shared<Tag>(7)), { 1, 1 });
    TextRange run;
    text.attributes(0, &run);
    EXPECT_EQ(run, (TextRange { 0, 2 }));

    // Two markers, one for each letter. They equal only themselves, so the run splits.
    text.addAttribute(key, AttributeValue(std::make_shared<Marker>()), { 0, 1 });
    text.addAttribute(key, AttributeValue(std::make_shared<Marker>()), { 1, 1 });
    text.attributes(0, &run);
    EXPECT_EQ(run, (TextRange { 0, 1 }));
}

TEST(AttributedString, PlainReplacementTakesAttributesFromItsNeighbourhood)
{
    const QString key = QStringLiteral("k");
    struct Case
    {
        const char* name;
        TextRange range;
        int expected; // value of key on the inserted text
    };
    // "ab" carries 1 on 'a' and 2 on 'b'.
    const Case cases[] = {
        { "ReplacingTakesFirstReplaced", { 1, 1 }, 2 },
        { "ReplacingBothTakesFirst", { 0, 2 }, 1 },
        { "InsertingTakesCharacterBefore", { 1, 0 }, 1 },
        { "InsertingAtEndTakesLast", { 2, 0 }, 2 },
        { "InsertingAtStartTakesFirst", { 0, 0 }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the replacement changes the text.
        AttributedString text(QStringLiteral("a"), { { key, 1 } });
        text.append(AttributedString(QStringLiteral("b"), { { key, 2 } }));
        text.replaceCharacters(c.range, QStringLiteral("zz"));
        EXPECT_EQ(text.attribute(key, c.range.location), std::optional<AttributeValue>(c.expected));
        // The inserted text has two characters, and both must have the value, not only the first.
        EXPECT_EQ(
            text.attribute(key, c.range.location + 1), std::optional<AttributeValue>(c.expected));
    }
    // No character is there to take attributes from, so the new text is plain.
    AttributedString empty;
    empty.replaceCharacters({ 0, 0 }, QStringLiteral("new"));
    EXPECT_EQ(empty.attributes(0), Attributes());
}

TEST(AttributedString, ParagraphRangeEndsAfterEachTerminatorButNotLineSeparator)
{
    struct Case
    {
        const char* name;
        const char16_t* text;
        TextRange range;
        TextRange expected;
    };
    // An empty range asks for the paragraph at a position. In "ab\r\ncd" position 3 lies between
    // CR and LF and still belongs to the first paragraph, { 0, 4 }; position 4 starts the second.
    // At the end of a text that closes with a terminator, the answer is an empty paragraph.
    const Case cases[] = {
        { "LineFeed", u"ab\ncd", { 4, 0 }, { 3, 2 } },
        { "LineFeedIncluded", u"ab\ncd", { 0, 0 }, { 0, 3 } },
        { "CarriageReturn", u"ab\rcd", { 1, 0 }, { 0, 3 } },
        { "CrLfIsOneTerminator", u"ab\r\ncd", { 0, 1 }, { 0, 4 } },
        { "InsideCrLfBelongsToFirst", u"ab\r\ncd", { 3, 0 }, { 0, 4 } },
        { "AfterCrLfStartsNext", u"ab\r\ncd", { 4, 0 }, { 4, 2 } },
        { "LfCrIsTwoTerminators", u"a\n\rb", { 2, 0 }, { 2, 1 } },
        { "ParagraphSeparator", u"ab\u2029cd", { 3, 1 }, { 3, 2 } },
        { "LineSeparatorKeepsParagraph", u"ab\u2028cd", { 4, 0 }, { 0, 5 } },
        { "RangeSpanningParagraphs", u"a\nb\nc", { 1, 2 }, { 0, 4 } },
        { "RangeEndingAfterTerminator", u"a\nb\nc", { 0, 2 }, { 0, 2 } },
        { "EmptyAtEndAfterTerminator", u"a\n", { 2, 0 }, { 2, 0 } },
        { "EmptyAtEndWithoutTerminator", u"a\nbc", { 4, 0 }, { 2, 2 } },
        { "EmptyText", u"", { 0, 0 }, { 0, 0 } },
        { "BlankLines", u"\n\n\n", { 1, 0 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString text(QString::fromUtf16(c.text));
        EXPECT_EQ(text.paragraphRange(c.range), c.expected);
    }
}

// Long paragraphs are remembered between lookups: after each edit every lookup still answers as
// a scan of the text does, in the edited text and in a copy taken before the edit.
TEST(AttributedString, ParagraphRangeOfLongParagraphsFollowsEveryEdit)
{
    // Adds whole groups of five letters and a space, so the result can pass the asked length: 5000
    // gives 834 groups, or 5004 characters. It always ends in a space.
    const auto words = [](int length, QChar letter) {
        QString text;
        while (text.size() < length)
            text += QString(5, letter) + u' ';
        return text;
    };
    const QString a = words(5000, u'a');
    const QString b = words(6000, u'b');
    const QString c = words(4500, u'c');
    AttributedString text(a + u'\r' + b + u'\n' + c + QStringLiteral("\r\n") + words(4200, u'd'));
    // Looks the letter up in the text as it is when an edit runs, since earlier edits have moved
    // everything behind them.
    const auto at = [&](QChar letter) { return int(text.string().indexOf(letter)); };
    // The offset just after the last such letter. The space that closes its group still stands
    // there: at first this is 5003 for "a", and the CR follows at 5004.
    const auto endOf = [&](QChar letter) { return int(text.string().lastIndexOf(letter)) + 1; };
    struct Edit
    {
        const char* name;
        std::function<void()> apply;
    };
    // Applied in this order to one text, each to the result of the one before. The order matters:
    // the two entries that delete a typed break or LF compute the same position as the entry
    // before them.
    const std::vector<Edit> edits = {
        { "a letter typed inside",
            [&] {
                text.replaceCharacters({ at(u'b') + 3001, 0 }, "x");
            } },
        { "a word deleted",
            [&] {
                text.deleteCharacters({ 1200, 6 });
            } },
        { "a break typed",
            [&] {
                text.replaceCharacters({ at(u'b') + 2000, 0 }, "\n");
            } },
        { "the break deleted",
            [&] {
                text.deleteCharacters({ at(u'b') + 2000, 1 });
            } },
        { "an LF after a lone CR",
            [&] {
                text.replaceCharacters({ endOf(u'a') + 1, 0 }, "\n");
            } },
        { "that LF deleted",
            [&] {
                text.deleteCharacters({ endOf(u'a') + 1, 1 });
            } },
        { "text typed at a paragraph's start",
            [&] {
                text.replaceCharacters({ at(u'b'), 0 }, "yy");
            } },
        { "text typed before a CR",
            [&] {
                text.replaceCharacters({ endOf(u'a'), 0 }, "zz");
            } },
        { "a paragraph emptied between a CR and its LF",
            [&] {
                const int from = text.string().indexOf(u'\r') + 1;
                text.deleteCharacters({ from, endOf(u'b') - from });
            } },
        { "text typed at the end of the open last paragraph",
            [&] {
                text.replaceCharacters({ text.length(), 0 }, "end");
            } },
        { "text replaced across a terminator",
            [&] {
                // Covers the last ten characters up to the final "c", the space after them and the
                // CR. The LF remains and alone ends the paragraph.
                text.replaceCharacters({ endOf(u'c') - 10, 12 }, "joined");
            } },
        { "a paragraph separator typed",
            [&] {
                text.replaceCharacters({ at(u'd') + 100, 0 }, QString(QChar(0x2029)));
            } },
        { "everything before a long paragraph deleted",
            [&] {
                text.deleteCharacters({ 0, at(u'c') });
            } },
    };
    const auto expectScanned = [](const AttributedString& actual, const std::string& step) {
        // Only the text is filled in; the model needs no attributes to find paragraphs.
        NaiveText expected;
        expected.text = actual.string();
        std::vector<int> probes { 0, actual.length() };
        // A step of 211 samples the long stretches without asking at every position, and the next
        // loop adds the places where answers change.
        for (int i = 0; i < actual.length(); i += 211)
            probes.push_back(i);
        for (const int end : expected.paragraphBreaks()) {
            // Around a break at 10 this asks at 8, 9, 10 and 11, which covers both sides of a
            // terminator, the middle of a CR LF pair included.
            for (int i = end - 2; i <= end + 1; ++i) {
                if (i >= 0 && i <= actual.length())
                    probes.push_back(i);
            }
        }
        for (const int probe : probes) {
            for (const int length : { 0, 1, 300 }) {
                // Clamping cuts a range that would pass the end of the text, so late probes ask
                // with shorter or empty ranges.
                const TextRange range = TextRange { probe, length }.clamped(actual.length());
                ASSERT_EQ(actual.paragraphRange(range), expected.paragraphRange(range))
                    << step << ", {" << range.location << ", " << range.length << "}";
            }
        }
    };
    for (const Edit& edit : edits) {
        expectScanned(text, edit.name); // the paragraphs are remembered
        // Taken after those lookups and before the edit. If the two strings shared what they
        // remember, one of them would now answer for the other's text.
        const AttributedString before = text;
        edit.apply();
        ASSERT_NO_FATAL_FAILURE(expectScanned(text, edit.name));
        ASSERT_NO_FATAL_FAILURE(expectScanned(before, std::string("copy before ") + edit.name));
    }
}

// A long text inserted is held in chunks of 64 K characters. The direction a range starts in is
// the same wherever a border between two chunks falls: before a first strong character outside
// the BMP, between the halves of its surrogate pair or after it; a lone surrogate weighs nothing,
// as in QStringView.
TEST(AttributedString, DirectionIsFoundAcrossTheBordersOfChunks)
{
    constexpr int kBorder = 64 * 1024;
    constexpr int kLength = kBorder + 1000;
    const QString adlam = QString::fromUtf8("\U0001E900"); // right to left
    const QString gothic = QString::fromUtf8("\U00010330"); // left to right
    struct Case
    {
        const char* name;
        QString paragraph;
        bool rightToLeft;
    };
    const Case cases[] = {
        { "right to left", adlam + QStringLiteral(" abc"), true },
        { "left to right", gothic + QStringLiteral(" \u05d0"), false },
        { "a lone surrogate first", QChar(0xdc00) + adlam, true },
    };
    for (const Case& c : cases) {
        // For a paragraph that begins with a surrogate pair, the border falls after the pair,
        // between its halves, and before it, in this order.
        for (const int start : { kBorder - 2, kBorder - 1, kBorder }) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(start));
            // Spaces fill the text up to start and dots up to kLength, so its length and the place
            // of the border do not depend on the paragraph.
            const QString text = QString(start, u' ') + c.paragraph
                + QString(kLength - start - c.paragraph.size(), u'.');
            AttributedString string(QStringLiteral("\n"), {});
            string.replaceCharacters({ 0, 0 }, text);
            // Counts the pieces in which the paragraph is read, to prove that the border really
            // falls inside it. Two pieces are expected unless it starts exactly at the border;
            // without this check the direction could pass on unbroken text.
            int pieces = 0;
            string.read({ start, int(c.paragraph.size()) }, [&](QStringView) {
                ++pieces;
                return true;
            });
            EXPECT_EQ(pieces, start == kBorder ? 1 : 2);
            EXPECT_EQ(string.startsRightToLeft({ start, int(c.paragraph.size()) }), c.rightToLeft);
            EXPECT_EQ(
                QStringView(text).sliced(start, c.paragraph.size()).isRightToLeft(), c.rightToLeft);
        }
    }
}

TEST(AttributedString, ComposedCharacterRangeCoversWholeCluster)
{
    struct Case
    {
        const char* name;
        const char16_t* text;
        int index;
        TextRange expected;
    };
    // The index may point into the middle of a cluster, and the range must still start at its
    // first unit. In ZwjFamily three pairs and two joiners make 3 * 2 + 2 = 8 units from 1 on. In
    // FlagPair each flag takes 4 units, so index 5 gives only the second flag.
    const Case cases[] = {
        { "PlainLetter", u"abc", 1, { 1, 1 } },
        { "SurrogatePairLowHalf", u"a\U0001F600b", 2, { 1, 2 } },
        { "CombiningMark", u"ae\u0301b", 2, { 1, 2 } },
        { "ZwjFamily", u"x\U0001F468\u200D\U0001F469\u200D\U0001F467y", 4, { 1, 8 } },
        { "FlagPair", u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 5, { 4, 4 } },
        { "CrLf", u"a\r\nb", 2, { 1, 2 } },
        { "SecondParagraph", u"a\nbe\u0301", 4, { 3, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString text(QString::fromUtf16(c.text));
        EXPECT_EQ(text.composedCharacterRange(c.index), c.expected);
    }
}

// Replacing every character, or every run, takes the source as it is; afterwards an edit of
// either leaves the other alone.
TEST(AttributedString, WholeReplacementTakesTheSourceAndEditsStayApart)
{
    const QString key = QStringLiteral("k");
    AttributedString source(QStringLiteral("new text"), { { key, 1 } });
    source.addAttribute(key, 2, { 0, 3 });
    const AttributedString expected = source;
    // The functions hold source by reference, so each case reads it as it is when the case runs.
    const struct
    {
        const char* name;
        std::function<void(AttributedString&)> replace;
    } cases[] = {
        { "ReplaceEveryCharacter",
            [&](AttributedString& text) {
                text = AttributedString(QStringLiteral("old"), { { key, 3 } });
                text.replaceCharacters({ 0, 3 }, source);
            } },
        { "ReplaceEveryRun",
            [&](AttributedString& text) {
                text = AttributedString(QStringLiteral("new text"), { { key, 3 } });
                text.setAttributes(source, 0);
            } },
        { "ReplaceItself",
            [&](AttributedString& text) {
                text = source;
                // The same object is both target and source, so the edit must not destroy what it
                // is still reading.
                text.replaceCharacters({ 0, text.length() }, text);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString text;
        c.replace(text);
        EXPECT_EQ(text, expected);

        // From here on, edits of one side must not show on the other, first from text to source
        // and then the other way round.
        text.replaceCharacters({ 0, 3 }, QStringLiteral("old"));
        text.addAttribute(key, 4, { 4, 2 });
        EXPECT_EQ(source, expected);

        const AttributedString edited = text;
        source.addAttribute(key, 5, { 0, source.length() });
        EXPECT_EQ(text, edited);
        // Puts back the content that the next case starts from.
        source = expected;
    }
}

// New runs for characters already there: a part merges with equal neighbours, and runs for the
// whole text keep its characters where they are, with no copy of them.
TEST(AttributedString, AttributeRunsReplaceRunsAndKeepTheCharacters)
{
    const QString key = QStringLiteral("k");
    const Attributes one { { key, 1 } };
    const Attributes two { { key, 2 } };
    AttributedString text(QStringLiteral("abcdefgh"), one);
    // Gives characters 2 and 3 the second map and 4 and 5 the first again. The latter join "gh",
    // which leaves the three runs "ab", "cd" and "efgh".
    text.setAttributeRuns(2, { { 2, two }, { 2, one } });
    AttributedString expected(QStringLiteral("abcdefgh"), one);
    expected.setAttributes(two, { 2, 2 });
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.runs().size(), 3);

    // The address of the characters; finding it unchanged later shows that no new buffer was made.
    const QChar* characters = text.string().constData();
    const AttributedString before = text;
    text.setAttributeRuns(0, { { 8, two } });
    EXPECT_EQ(text, AttributedString(QStringLiteral("abcdefgh"), two));
    EXPECT_EQ(text.string().constData(), characters);
    EXPECT_EQ(before, expected);

    // Runs that do not fit the text change nothing.
    text.setAttributeRuns(4, { { 5, one } });
    EXPECT_EQ(text, AttributedString(QStringLiteral("abcdefgh"), two));
}

TEST(AttributedString, CopyKeepsItsContentWhenOriginalIsEdited)
{
    AttributedString original(QStringLiteral("hello"), { { QStringLiteral("k"), 1 } });
    const AttributedString copy = original;
    // Edits the characters and then the runs, since the copy has to be independent in both.
    original.replaceCharacters({ 0, 1 }, QStringLiteral("J"));
    original.addAttribute(QStringLiteral("k"), 2, { 1, 2 });
    EXPECT_EQ(copy, AttributedString(QStringLiteral("hello"), { { QStringLiteral("k"), 1 } }));
    EXPECT_EQ(original.string(), QStringLiteral("Jello"));

    AttributedString moved = std::move(original);
    EXPECT_EQ(moved.string(), QStringLiteral("Jello"));
    EXPECT_TRUE(original.isEmpty()); // a moved-from string is empty
}

// A copy handed to another thread that takes its own runs there leaves the original's runs to it
// once the list they shared is let go of: its next edit changes them in place, and the copy keeps
// what it was given.
TEST(AttributedString, ACopyForAnotherThreadLeavesTheOriginalItsRuns)
{
    const QString key = QStringLiteral("k");
    // A hundred runs of five characters, each with its own number, so no neighbours merge. It is
    // called again at the end to give a fresh string that shares nothing with the copy.
    const auto cells = [&] {
        AttributedString text;
        for (int i = 0; i < 100; ++i)
            text.append(AttributedString(QStringLiteral("cell\n"), { { key, i } }));
        return text;
    };
    AttributedString original = cells();
    AttributedString copy = original.copyForAnotherThread();
    QList<AttributeRun> shared;
    // Joining at once makes the write to shared visible here and ends all use of the copy on the
    // other thread.
    std::thread([&] { shared = copy.takeOwnRuns(); }).join();
    // Lets go of the list returned by takeOwnRuns(). While it is held, the original's list would
    // have a second owner, and Qt's implicit sharing would copy it on the next write.
    shared = {};
    // constData() reads the address without detaching the list.
    const AttributeRun* runs = original.runs().constData();
    // Covers exactly the eleventh cell, from 10 * 5 on, with a value no neighbour has. The number
    // of runs stays the same, so the list has no need to grow; the next edit swaps one character
    // for another inside that run.
    original.addAttribute(key, 1000, { 50, 5 });
    original.replaceCharacters({ 51, 1 }, QStringLiteral("E"));
    EXPECT_EQ(original.runs().constData(), runs);
    EXPECT_EQ(original.attribute(key, 52), std::optional<AttributeValue>(1000));
    EXPECT_EQ(copy, cells());
}

} // namespace
} // namespace wendroft
