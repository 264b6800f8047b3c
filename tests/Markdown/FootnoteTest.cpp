/*
 * Pins how footnote references and definitions are recognized. References are sought in two ways,
 * by UTF-16 position in a string and by index in a list of characters, and the two differ for
 * letters outside the basic plane. Definitions are read from one line, and their end is then
 * followed through the lines below.
 */
#include "Markdown/Footnote.h"

#include "Support/TextPrinters.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace wendroft {

using namespace Qt::StringLiterals;

namespace {

// Splits a text into graphemes, so that a surrogate pair is one entry. The finder returns -1 once
// it is past the end, which stops the loop; an empty text gives an empty list.
QStringList characters(const QString& text)
{
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end; (end = finder.toNextBoundary()) > 0; start = end)
        result << text.mid(start, end - start);
    return result;
}

} // namespace

TEST(Footnote, TokenFindsReferencesWithTheirLabels)
{
    struct Case
    {
        const char* name;
        QString text;
        int at;
        std::optional<QString> label;
    };
    // A reference has to start exactly at the given position and may end with the text, as "[^a]"
    // at 4 does. A negative position gives no token.
    const Case cases[] = {
        { "LastFourUnits", u"see [^a]"_s, 4, u"a"_s },
        { "EmptyLabel", u"[^]x"_s, 0, std::nullopt },
        { "SpaceInLabel", u"[^a b]"_s, 0, std::nullopt },
        { "Punctuation", u"[^é1-x.y_z]"_s, 0, u"é1-x.y_z"_s },
        { "NotAtLocation", u"x[^a]"_s, 0, std::nullopt },
        { "Unclosed", u"[^abc"_s, 0, std::nullopt },
        { "OutsideBasicPlane", u"[^a\U0001D400]"_s, 0, std::nullopt },
        { "NegativeLocation", u"[^a]"_s, -1, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Footnote::Token> token = Footnote::token(c.text, c.at);
        ASSERT_EQ(token.has_value(), c.label.has_value());
        if (token) {
            EXPECT_EQ(token->label, *c.label);
            // The 3 counts "[^" and "]": label "a" at 4 gives the range 4 with length 4.
            EXPECT_EQ(token->range, (TextRange { c.at, int(c.label->size()) + 3 }));
        }
    }
}

TEST(Footnote, TokenEndAcceptsLettersOfEveryPlane)
{
    // The result is the index after the "]", counted in list entries: the five entries "[", "^",
    // "a", U+1D400 and "]" give 5, though the string has six UTF-16 units.
    EXPECT_EQ(Footnote::tokenEnd(characters(u"[^a\U0001D400]"_s), 0), 5);
    EXPECT_EQ(Footnote::tokenEnd(characters(u"x [^n1] y"_s), 2), 7);
    EXPECT_EQ(Footnote::tokenEnd(characters(u"[^a b]"_s), 0), std::nullopt);
    EXPECT_EQ(Footnote::tokenEnd(characters(u"[^]"_s), 0), std::nullopt);
}

TEST(Footnote, DefinitionNeedsTheColonAfterAtMostThreeSpaces)
{
    const std::optional<Footnote::Definition> indented = Footnote::definition(u"   [^n]: text"_s);
    ASSERT_TRUE(indented);
    EXPECT_EQ(indented->label, u"n"_s);
    // The marker leaves out the three spaces and covers "[^n]:", which is five units from 3.
    EXPECT_EQ(indented->marker, (TextRange { 3, 5 }));
    EXPECT_FALSE(Footnote::definition(u"    [^n]: text"_s));
    EXPECT_FALSE(Footnote::definition(u"[^n] : text"_s));
    EXPECT_TRUE(Footnote::startsDefinition(u"[^n]: text"_s));
    EXPECT_FALSE(Footnote::startsDefinition(u"    [^n]: text"_s));
    EXPECT_FALSE(Footnote::startsDefinition(u"   "_s));
    EXPECT_FALSE(Footnote::startsDefinition(QString()));
}

TEST(Footnote, DefinitionEndFollowsIndentedContinuationLines)
{
    const QStringList lines { u"[^a]: one"_s, u"  two"_s, u"\tthree"_s, u" four"_s };
    EXPECT_EQ(Footnote::definitionEnd(lines, 0), 2);
    // A blank line ends the definition even when an indented line follows, and so does a line of
    // spaces alone.
    EXPECT_EQ(Footnote::definitionEnd({ u"[^a]: one"_s, QString(), u"  two"_s }, 0), 0);
    EXPECT_EQ(Footnote::definitionEnd({ u"[^a]: one"_s, u"    "_s, u"  two"_s }, 0), 0);
    EXPECT_EQ(Footnote::definitionEnd({ u"[^a]: one"_s }, 0), 0);
    EXPECT_EQ(Footnote::definitionEnd({ u"text"_s, u"  two"_s }, 0), std::nullopt);
}

} // namespace wendroft
