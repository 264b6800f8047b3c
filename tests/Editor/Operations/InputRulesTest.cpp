/*
 * Checks the rules that turn typed Markdown into formatting: a block prefix followed by a space, a
 * fence, formula or rule followed by Return, and closing inline markers. The helpers imitate the
 * editing view by building a fixture, inserting the typed character, asking the matching rule for
 * a result, applying its edit and describing the new text. Return is the exception, as its rule
 * sees the text before any line feed is inserted. Many cases expect no rule to apply, because
 * ordinary typing must stay as it is.
 */
#include "Editor/Operations/InputRules.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/InlineStyle.h"
#include "BlockModel/MathAttachment.h"
#include "OpsTestSupport.h"
#include "Platform/Text/TextAttachment.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The inline styles and links of a text, in a notation of this test: {bi:text} for bold and
// italic text, <dest:text> for a link; s strikethrough, c code, h highlight.
QString markup(const AttributedString& text)
{
    // The order of this table fixes the order of the letters, so bold italic text always reads bi,
    // never ib.
    static const std::pair<InlineStyleFlag, QChar> letters[] = { { InlineStyleFlag::Bold, u'b' },
        { InlineStyleFlag::Italic, u'i' }, { InlineStyleFlag::Strikethrough, u's' },
        { InlineStyleFlag::Code, u'c' }, { InlineStyleFlag::Highlight, u'h' } };
    QString result;
    // Works run by run, so text whose attributes change midway appears as separate groups. Line
    // feeds are copied too, which is why expected markup ends in two of them: one from the edited
    // paragraph and one from the empty paragraph after it.
    text.enumerateAttributes(
        TextRange { 0, text.length() }, [&](const Attributes& attributes, TextRange range, bool&) {
            QString part = text.string().mid(range.location, range.length);
            if (attributes.contains(kAttachmentAttribute))
                part = QStringLiteral("(attachment)");
            if (const int style = int(attributes.value(kInlineAttribute).toInteger())) {
                QString names;
                for (const auto& [flag, letter] : letters) {
                    if (style & int(flag))
                        names += letter;
                }
                part = u'{' + names + u':' + part + u'}';
            }
            if (attributes.contains(kLinkAttribute))
                part = u'<' + attributes.value(kLinkAttribute).toString() + u':' + part + u'>';
            result += part;
        });
    return result;
}

// Types one character at the fixture's caret as the text system does, then runs the rule the
// editing view runs for it: "none" when no rule applies, else the text and its markup.
QStringList typing(opstest::Fixture fixture, const QString& typed)
{
    // The fixture is taken by value, so inserting the character does not alter the caller's. The
    // rules run with that character already in the text and get the position just behind it, caret
    // + 1, which holds only for input of a single UTF-16 unit.
    const int caret = fixture.selection.location;
    fixture.text.replaceCharacters(TextRange { caret, 0 }, typed);
    const EditorOps::Doc doc(fixture.text);
    const auto result = typed == u" " ? InputRules::blockOnSpace(doc, caret + 1)
                                      : InputRules::inlineRule(doc, caret + 1, typed);
    if (!result)
        return { QStringLiteral("none") };
    if (!result->isEdit())
        return { QStringLiteral("not an edit") };
    // An applied rule must also ask for the typing attributes to be reset.
    EXPECT_TRUE(result->edit().resetTyping);
    const AttributedString changed = opstest::apply(fixture.text, result->edit());
    EXPECT_EQ(opstest::invariantViolation(changed), QString());
    // The markup goes last, after the paragraph strings. typeCases drops this last entry and the
    // test for added styles reads it, so its place matters.
    return opstest::describe(changed, result->edit().selection) << markup(changed);
}

QStringList type(const QStringList& input, const QString& typed)
{
    return typing(opstest::build(input), typed);
}

// Counterpart of typing for the Return key. It passes the caret itself, since nothing has been
// inserted, and leaves out the markup because these rules only change blocks.
QStringList pressReturn(const QStringList& input)
{
    const auto fixture = opstest::build(input);
    const auto result
        = InputRules::blockOnReturn(EditorOps::Doc(fixture.text), fixture.selection.location);
    if (!result)
        return { QStringLiteral("none") };
    EXPECT_TRUE(result->isEdit() && result->edit().resetTyping);
    const AttributedString changed = opstest::apply(fixture.text, result->edit());
    EXPECT_EQ(opstest::invariantViolation(changed), QString());
    return opstest::describe(changed, result->edit().selection);
}

// Replaces the Case of the shared test support here: the typed character is given once for a whole
// table, so a case needs no operation of its own.
struct Case
{
    const char* name;
    QStringList input;
    QStringList expected;
};

void typeCases(const QString& typed, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList actual = type(c.input, typed);
        // A result of one entry is none or not an edit and has no markup behind it; removing its
        // last entry would leave nothing to compare.
        if (actual.size() > 1)
            actual.removeLast(); // no inline markup to compare
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

TEST(InputRules, PrefixParsing)
{
    using namespace InputRules;
    // The prefix is parsed without the space that triggers it. Heading levels stop at six. An
    // ordered number may have up to nine digits, which fit a 32-bit int, and its leading zeros are
    // dropped, so 007. starts at 7. The full-width closing bracket U+300B counts as a quote mark
    // like >.
    const std::pair<const char*, std::optional<BlockRule>> cases[] = {
        { "#", Heading { 1 } },
        { "######", Heading { 6 } },
        { "#######", std::nullopt },
        { "*", Bullet { u'*' } },
        { ">", Quote {} },
        { "\u300B", Quote {} },
        { "x", std::nullopt },
        { "[]", Task { false } },
        { "[ ]", Task { false } },
        { "[X]", Task { true } },
        { "007.", Ordered { 7, u'.' } },
        { "0)", Ordered { 0, u')' } },
        { "123456789.", Ordered { 123456789, u'.' } },
        { "1234567890.", std::nullopt },
        { ".", std::nullopt },
        { "1a.", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [prefix, expected] : cases)
        EXPECT_EQ(parseBlockPrefix(QString::fromUtf8(prefix)), expected) << prefix;
}

TEST(InputRules, SpaceAfterAPrefixMakesABlock)
{
    // A prefix works only at the start of a plain paragraph; text behind the caret stays. A new
    // item takes over the look of a list of the same kind directly above: - typed below a loose *
    // list gives another loose * item, and 1. below a list starting at 5 keeps 5. With no such
    // neighbour the typed marker or number counts. A task prefix converts the whole bullet item,
    // nested paragraphs included, but nests a new list inside an ordered item.
    typeCases(QStringLiteral(" "),
        {
            { "Heading", { "p:#|", "p:" }, { "h1:|", "p:" } },
            { "HeadingSix", { "p:######|rest", "p:" }, { "h6:|rest", "p:" } },
            { "SevenHashesNothing", { "p:#######|", "p:" }, { "none" } },
            { "InsideHeadingNothing", { "h1:#|x", "p:" }, { "none" } },
            { "MiddleOfLineNothing", { "p:a -|", "p:" }, { "none" } },
            { "BulletAdoptsLooseStarList", { "b#1*~ p:a", "p:-|", "p:" },
                { "b#1*~ p:a", "b#2*~ p:|", "p:" } },
            { "BulletWithoutNeighbourKeepsMarker", { "p:+|x", "p:" }, { "b#1+ p:|x", "p:" } },
            { "OrderedAdoptsStart", { "o#1@5 p:a", "p:1.|", "p:" },
                { "o#1@5 p:a", "o#2@5 p:|", "p:" } },
            { "OrderedAloneStartsAtItsNumber", { "p:3)|", "p:" }, { "o#1)@3 p:|", "p:" } },
            { "TenDigitsNothing", { "p:1234567890.|", "p:" }, { "none" } },
            { "OrderedBelowBulletListDoesNotAdoptIt", { "b#1* p:a", "p:1.|", "p:" },
                { "b#1* p:a", "o#2 p:|", "p:" } },
            { "CheckedTaskInPlainParagraph", { "p:[x]|", "p:" }, { "x#1 p:|", "p:" } },
            { "TaskTurnsWholeBulletItem",
                { "b#1+~ p:[x]|do", "b#1+~ b#2 p:sub", "b#3 p:next", "p:" },
                { "x#1+~ p:|do", "x#1+~ b#2 p:sub", "b#3 p:next", "p:" } },
            { "UncheckedTaskFromBullet", { "b#1 p:[ ]|", "p:" }, { "t#1 p:|", "p:" } },
            { "TaskInOrderedItemNests", { "o#1 p:[ ]|", "p:" }, { "o#1 t#2 p:|", "p:" } },
            { "QuoteInsideListItem", { "b#1 p:>|x", "p:" }, { "b#1 q#2 p:|x", "p:" } },
            { "ListInsideQuote", { "q#1 p:-|", "p:" }, { "q#1 b#2 p:|", "p:" } },
            { "NestedListAdoptsSiblingNotParent", { "b#1 p:a", "b#1 b#2* p:b", "b#1 p:*|", "p:" },
                { "b#1 p:a", "b#1 b#2* p:b", "b#1 b#3* p:|", "p:" } },
        });
}

TEST(InputRules, ReturnAfterFenceMathOrRule)
{
    // The caret must be at the end of a plain paragraph. A code fence disappears and the word
    // after it becomes the language, while $$ stays as text in three paragraphs sharing one id,
    // with the caret in the empty middle one. A rule needs at least three equal characters, so --
    // and -*- fail, and it adds an empty paragraph for the caret inside the same containers.
    const std::pair<QStringList, QStringList> cases[] = {
        { { "p:```yaml|", "p:" }, { "code#1.yaml:|", "p:" } },
        { { "p:```|", "p:" }, { "code#1:|", "p:" } },
        { { "p:\u00B7\u00B7\u00B7js|", "p:" }, { "code#1.js:|", "p:" } },
        { { "q#1 p:```|", "p:" }, { "q#1 code#2:|", "p:" } },
        { { "p:``` yaml|", "p:" }, { "none" } },
        { { "p:```ya`ml|", "p:" }, { "none" } },
        { { "p:```yaml|x", "p:" }, { "none" } },
        { { "h1:```|", "p:" }, { "none" } },
        { { "p:$$|", "p:" }, { "math#1:$$", "math#1:|", "math#1:$$", "p:" } },
        { { "p:$|", "p:" }, { "none" } },
        { { "p:---|", "p:" }, { "hr:", "p:|", "p:" } },
        { { "q#1 p:___|", "p:" }, { "q#1 hr:", "q#1 p:|", "p:" } },
        { { "p:*****|", "p:" }, { "hr:", "p:|", "p:" } },
        { { "p:--|", "p:" }, { "none" } },
        { { "p:-*-|", "p:" }, { "none" } },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(pressReturn(input), expected) << input.join(u'\n').toStdString();
}

TEST(InputRules, PairedMarkersStyleTheTextBetween)
{
    // The typed character completes the closing marker: a **word* plus * gives a **word**, and
    // removing both pairs leaves a word with the caret at its end. Opening and closing runs must
    // have the same length, so the first closing star of a bold pair does nothing, nor does a pair
    // inside a run of three. An underscore does not open or close within a word. Spaces just
    // inside the markers prevent bold but are kept in code.
    const std::tuple<const char*, QString, QStringList, QStringList> cases[] = {
        { "Bold", "*", { "p:a **word*|", "p:" }, { "p:a word|", "p:", "a {b:word}\n\n" } },
        { "FirstStarOfClosingPairNothing", "*", { "p:**word|", "p:" }, { "none" } },
        { "Italic", "*", { "p:*two words|", "p:" }, { "p:two words|", "p:", "{i:two words}\n\n" } },
        { "ItalicInCell", "*", { "cell#1/0/0/1:*a|", "p:" },
            { "cell#1/0/0/1:a|", "p:", "{i:a}\n\n" } },
        { "UnderscoreBold", "_", { "p:__a_|", "p:" }, { "p:a|", "p:", "{b:a}\n\n" } },
        { "UnderscoreInsideWordNothing", "_", { "p:snake_case|", "p:" }, { "none" } },
        { "UnderscoreBeforeLetterNothing", "_", { "p:_a|b", "p:" }, { "none" } },
        { "Strikethrough", "~", { "p:~~gone~|", "p:" }, { "p:gone|", "p:", "{s:gone}\n\n" } },
        { "SingleTildeNothing", "~", { "p:~gone|", "p:" }, { "none" } },
        { "Highlight", "=", { "p:==mark=|", "p:" }, { "p:mark|", "p:", "{h:mark}\n\n" } },
        { "CodeKeepsSpacesAtItsEnds", "`", { "p:` a |", "p:" }, { "p: a |", "p:", "{c: a }\n\n" } },
        { "BoldAroundLeadingSpaceNothing", "*", { "p:** a*|", "p:" }, { "none" } },
        { "EscapedOpeningNothing", "*", { "p:\\*a|", "p:" }, { "none" } },
        { "MarkerInsideRunNothing", "*", { "p:***a*|", "p:" }, { "none" } },
        { "OtherCharacterNothing", "#", { "p:#a|", "p:" }, { "none" } },
        { "Link", ")", { "p:see [the text](http://x.y/a_b|", "p:" },
            { "p:see the text|", "p:", "see <http://x.y/a_b:the text>\n\n" } },
        { "ImageNothing", ")", { "p:![alt](pic.png|", "p:" }, { "none" } },
        { "DestinationWithSpaceNothing", ")", { "p:[a](b c|", "p:" }, { "none" } },
    };
    for (const auto& [name, typed, input, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(type(input, typed).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

TEST(InputRules, StylesAddToThoseInTheText)
{
    // Offset 3 is the letter b, after the star, a and the space. Italic must be added to its bold
    // instead of replacing it, so the result splits into two runs.
    auto fixture = opstest::build({ "p:*a b|", "p:" });
    fixture.text.addAttribute(
        kInlineAttribute, AttributeValue(int(InlineStyleFlag::Bold)), TextRange { 3, 1 });
    EXPECT_EQ(typing(fixture, QStringLiteral("*")).last(), QStringLiteral("{i:a }{bi:b}\n\n"));
}

TEST(InputRules, MarkersInsideInlineCodeOpenNothing)
{
    // The two opening stars are marked as code. Otherwise the typed star would complete **a** and
    // make it bold.
    auto fixture = opstest::build({ "p:**a*|", "p:" });
    fixture.text.addAttribute(
        kInlineAttribute, AttributeValue(int(InlineStyleFlag::Code)), TextRange { 0, 2 });
    EXPECT_EQ(typing(fixture, QStringLiteral("*")), QStringList { "none" });
}

TEST(InputRules, ShortcodesAndFormulas)
{
    // A shortcode must be known, in lower case and not touch a letter on either side. A dollar
    // pair becomes one attachment character, U+FFFC, unless it looks like money, has a space just
    // inside, is escaped or doubled at its opening, or is followed by a digit.
    const std::tuple<const char*, QString, QStringList, QStringList> cases[] = {
        { "Emoji", ":", { "p:hi :smile|", "p:" },
            { "p:hi \U0001F604|", "p:", "hi \U0001F604\n\n" } },
        { "EmojiAfterLetterStays", ":", { "p:a:smile|", "p:" }, { "none" } },
        { "EmojiWithCapitalStays", ":", { "p::Smile|", "p:" }, { "none" } },
        { "EmojiBeforeLetterStays", ":", { "p::smile|x", "p:" }, { "none" } },
        { "UnknownShortcodeStays", ":", { "p::no_such_code|", "p:" }, { "none" } },
        { "Formula", "$", { "p:so $x^2|", "p:" }, { "p:so \uFFFC|", "p:", "so (attachment)\n\n" } },
        { "MoneyStays", "$", { "p:from $5 to $|", "p:" }, { "none" } },
        { "AmountBetweenDollarsStays", "$", { "p:$1,000.50|", "p:" }, { "none" } },
        { "SpaceInsideDollarStays", "$", { "p:$ x|", "p:" }, { "none" } },
        { "EscapedOpeningStays", "$", { "p:\\$x|", "p:" }, { "none" } },
        { "DisplayOpeningStays", "$", { "p:$$x|", "p:" }, { "none" } },
        { "DigitAfterClosingStays", "$", { "p:$x|1", "p:" }, { "none" } },
    };
    for (const auto& [name, typed, input, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(type(input, typed).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
}

TEST(InputRules, FormulaPassesOverAnEscapedDollar)
{
    // Inserts the dollar by hand instead of calling typing, whose description shows an attachment
    // only as a placeholder and could not reveal the formula's source.
    auto fixture = opstest::build({ "p:$a\\$b|", "p:" });
    const int caret = fixture.selection.location;
    fixture.text.replaceCharacters(TextRange { caret, 0 }, QStringLiteral("$"));
    const auto result
        = InputRules::inlineRule(EditorOps::Doc(fixture.text), caret + 1, QStringLiteral("$"));
    ASSERT_TRUE(result && result->isEdit());
    // All six characters are replaced: the opening dollar, a, the backslash, the escaped dollar, b
    // and the typed dollar. Had the search stopped at the escaped dollar, the range would start at
    // 3.
    EXPECT_EQ(result->edit().range, (TextRange { 0, 6 }));
    const auto math
        = result->edit().replacement.attribute(kAttachmentAttribute, 0)->as<MathAttachment>();
    ASSERT_TRUE(math);
    // The backslash stays in the formula's source; escaping only keeps the inner dollar from
    // acting as a delimiter.
    EXPECT_EQ(math->latex(), QStringLiteral("a\\$b"));
}

} // namespace
} // namespace wendroft
