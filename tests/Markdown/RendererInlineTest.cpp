/*
 * Checks the inline Markdown written for runs of styled text, links, code, images, formulas, raw
 * HTML and emoji. A case lists its Piece values in reading order; inlineOf turns each into a run
 * with its attributes, renders the whole text in the case's context, and check compares the result
 * exactly. What is written for one piece often depends on its neighbours, so the order and the
 * split into pieces are part of what a case tests.
 */
#include "Markdown/Renderer.h"

#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "ModelBuilder.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace test;
using InlineContext = Renderer::InlineContext;

// Cast to int so that cases can combine them with |, as in B | I, and store the result as one
// attribute value.
constexpr int B = int(InlineStyleFlag::Bold);
constexpr int I = int(InlineStyleFlag::Italic);
constexpr int S = int(InlineStyleFlag::Strikethrough);
constexpr int C = int(InlineStyleFlag::Code);

// One inline run of a test paragraph.
struct Piece
{
    QString text;
    int style = 0;
    // An empty string is not the same as no link: it still sets the attribute, and the text is
    // written as "[a](<>)".
    std::optional<QString> link = std::nullopt;
    std::optional<QString> title = std::nullopt;
    bool raw = false;
    // The shortcode's name without its colons.
    std::optional<QString> emoji = std::nullopt;
    std::shared_ptr<const TextAttachment> attachment = nullptr;
};

Piece plain(const char16_t* text)
{
    return { QString::fromUtf16(text) };
}
Piece styled(const char16_t* text, int style)
{
    return { QString::fromUtf16(text), style };
}
Piece linked(const char16_t* text, const char16_t* destination, int style = 0,
    std::optional<QString> title = std::nullopt)
{
    return { QString::fromUtf16(text), style, QString::fromUtf16(destination), title };
}
// The text holds a single attachment character as a placeholder; the formula itself travels in the
// attachment.
Piece math(const char16_t* latex)
{
    return { QString(kAttachmentCharacter), 0, {}, {}, false, {},
        std::make_shared<MathAttachment>(QString::fromUtf16(latex)) };
}
Piece image(const char16_t* source, const char16_t* alt, std::optional<QString> link = {})
{
    return { QString(kAttachmentCharacter), 0, link, {}, false, {},
        std::make_shared<ImageAttachment>(
            QString::fromUtf16(source), QString::fromUtf16(alt), std::nullopt, std::nullopt) };
}

// One call is one run, not one piece of HTML: two neighbouring runs may together form a single
// comment or tag.
Piece html(const char16_t* text, int style = 0, std::optional<QString> link = std::nullopt)
{
    return { QString::fromUtf16(text), style, link, {}, true };
}

// Attributes are inserted only for what a piece sets, so a plain piece gets an empty set. The
// range covers the renderer's full text, which lets each piece see its neighbours.
QString inlineOf(const std::vector<Piece>& pieces, InlineContext context)
{
    ModelBuilder b;
    for (const Piece& p : pieces) {
        Attributes a;
        if (p.style)
            a.insert(kInlineAttribute, p.style);
        if (p.link)
            a.insert(kLinkAttribute, *p.link);
        if (p.title)
            a.insert(kLinkTitleAttribute, *p.title);
        if (p.raw)
            a.insert(kRawAttribute, 1);
        if (p.emoji)
            a.insert(kEmojiAttribute, *p.emoji);
        if (p.attachment)
            a.insert(kAttachmentAttribute, p.attachment);
        b.run(p.text, a);
    }
    const Renderer renderer(b.text());
    return renderer.inlineMarkdown({ 0, renderer.text().length() }, context);
}

struct Case
{
    const char* name;
    std::vector<Piece> pieces;
    const char16_t* expected;
    InlineContext context = InlineContext::Paragraph;
};

// A mismatch is reported under the case's name and the remaining cases still run.
void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inlineOf(c.pieces, c.context), QString::fromUtf16(c.expected));
    }
}

// CommonMark lets "**" open or close only beside suitable characters. After a letter it cannot
// open before punctuation, so "a" and a bold ".x" need a strong tag, and an italic "x." before a
// letter needs em. Spaces at the edge of a span move outside it for the same reason. What counts
// is the character actually written next: a "<" from an underline tag is punctuation too.
TEST(RendererInline, StylesNestLongestFirstAndFollowFlankingRules)
{
    // Where two spans start together the longer opens first; over equal spans bold goes outside
    // italic. Spans that overlap are split: bold over "yz" closes where the italic over "x y" ends
    // and opens again as a tag for "z", because "**" right after "***" would read as one run of
    // asterisks. An escaped asterisk is text and does not join such a run.
    check({
        { "BoldWord", { styled(u"word", B) }, u"**word**" },
        { "TrailingSpaceMovesOut", { styled(u"word ", B), plain(u"x") }, u"**word** x" },
        { "LeadingSpaceMovesOut", { plain(u"a"), styled(u" b", B) }, u"a **b**" },
        { "PunctuationAfterLetterNeedsTags", { plain(u"a"), styled(u".x", B) },
            u"a<strong>.x</strong>" },
        { "ItalicPeriodBeforeLetter", { styled(u"x.", I), plain(u"a") }, u"<em>x.</em>a" },
        { "ItalicPeriodBeforeSpace", { styled(u"x.", I), plain(u" a") }, u"*x.* a" },
        { "ItalicPeriodAtEnd", { styled(u"x.", I) }, u"*x.*" },
        { "BoldOutsideItalicOverSameSpan", { styled(u"a", B | I) }, u"***a***" },
        { "LongerSpanOpensFirst", { styled(u"a", B), styled(u"b", B | I) }, u"**a*b***" },
        { "StrikethroughDelimiters", { styled(u"s", S) }, u"~~s~~" },
        { "WrittenTagDecidesFlanking",
            { plain(u"a"), styled(u"x", B | int(InlineStyleFlag::Underline)), styled(u"y", B) },
            u"a<strong><u>x</u>y</strong>" },
        { "WrittenDelimiterDecidesFlanking", { styled(u"x", S | B), plain(u"\uFFFC") },
            u"<del>**x**</del>\uFFFC" },
        { "UnderlineAndFriendsAreTags",
            { styled(u"u", int(InlineStyleFlag::Underline)),
                styled(u"k", int(InlineStyleFlag::Kbd)),
                styled(u"2", int(InlineStyleFlag::Subscript)),
                styled(u"3", int(InlineStyleFlag::Superscript)),
                styled(u"h", int(InlineStyleFlag::Highlight)) },
            u"<u>u</u><kbd>k</kbd><sub>2</sub><sup>3</sup>==h==" },
        { "SpacesOnlySpanWritesNoDelimiters", { plain(u"a"), styled(u" ", B), plain(u"b") },
            u"a b" },
        { "SpanRightAfterAClosingAsteriskTakesTags", { styled(u"a", I), styled(u"b", B) },
            u"*a*<strong>b</strong>" },
        { "OverlappingSpansKeepTheirDelimitersApart",
            { styled(u"x ", I), styled(u"y", B | I), styled(u"z", B) },
            u"*x **y***<strong>z</strong>" },
        { "EscapedAsteriskIsNoDelimiter", { plain(u"a*"), styled(u"b", B) }, u"a\\***b**" },
    });
}

// An escape depends on the rest of the text. A single tilde has no partner and stays, but two
// could strike out what lies between them, and one that touches a written delimiter is escaped as
// well. Brackets stay until the text holds something like "[a](b)". A footnote reference stays
// even then, unless a parenthesis follows it.
TEST(RendererInline, PlainCharactersAreEscapedOnlyWhereTheyWouldMeanSomething)
{
    check({
        { "LoneTildeStays", { styled(u"s", S), plain(u" a~b") }, u"~~s~~ a~b" },
        { "LoneTildeBesideDelimiterEscaped", { styled(u"s", S), plain(u"~b") }, u"~~s~~\\~b" },
        { "LoneTildeInsideDelimiterEscaped", { styled(u"~ a", B) }, u"**\\~ a**" },
        { "SeveralTildesEscaped", { styled(u"s", S), plain(u" a~b~c") }, u"~~s~~ a\\~b\\~c" },
        { "SingleEqualsStays", { plain(u"a=b") }, u"a=b" },
        { "HighlightPairEscaped", { plain(u"a ==b== c") }, u"a \\=\\=b\\=\\= c" },
        { "UnderscoreInsideWordStays", { plain(u"snake_case") }, u"snake_case" },
        { "UnderscoreAtEdgesEscaped", { plain(u"_a b_ _") }, u"\\_a b\\_ \\_" },
        { "LessThanBeforeSpaceStays", { plain(u"a < b") }, u"a < b" },
        { "LessThanBeforeTagEscaped", { plain(u"<b> </x> <!") }, u"\\<b> \\</x> \\<!" },
        { "AmpersandStays", { plain(u"a&b") }, u"a&b" },
        { "EntityEscaped", { plain(u"&amp; &#35;") }, u"\\&amp; \\&#35;" },
        { "BackslashAsteriskBacktick", { plain(u"\\*`") }, u"\\\\\\*\\`" },
        { "BracketsStayWithoutLinkSyntax", { plain(u"[a] b]") }, u"[a] b]" },
        { "BracketsEscapedWithLinkSyntax", { plain(u"[a](b)") }, u"\\[a\\](b)" },
        { "FootnoteReferenceStaysAmongEscapedBrackets", { plain(u"[^1] and [a](b)") },
            u"[^1] and \\[a\\](b)" },
        { "FootnoteBeforeParenthesisIsText", { plain(u"[^1](b)") }, u"\\[^1\\](b)" },
        { "PipeOutsideTableStays", { plain(u"a|b") }, u"a|b" },
        { "PipeInTableEscaped", { plain(u"a|b") }, u"a\\|b", InlineContext::TableCell },
        { "HashAndBangStay", { plain(u"#1 !x +y") }, u"#1 !x +y" },
    });
}

// A backslash break needs a line after it; at the paragraph's end the backslash would show, so a
// br tag is written, even if spaces follow. A table cell cannot span lines and also takes the tag,
// while a heading takes a space.
TEST(RendererInline, HardBreaksDependOnContextAndPosition)
{
    check({
        { "MiddleOfParagraph", { plain(u"a\u2028b") }, u"a\\\nb" },
        { "EndOfParagraph", { plain(u"a\u2028 ") }, u"a<br> " },
        { "TableCell", { plain(u"a\u2028b") }, u"a<br>b", InlineContext::TableCell },
        { "Heading", { plain(u"a\u2028b") }, u"a b", InlineContext::Heading },
    });
}

// The short "<...>" form needs text equal to the destination, a scheme and no style, since
// delimiters inside it would be part of the address. Destinations that are empty, hold a space or
// have unbalanced parentheses go in angle brackets. A "!" before a link is escaped, or the link
// would turn into an image.
TEST(RendererInline, LinksCodeImagesAndFormulas)
{
    // Code gets a fence longer than any backtick run in it. CommonMark strips one space from each
    // end, so code that starts with a backtick or has spaces at both ends gets an extra pair: " a
    // " is written with two on each side. Code of spaces only is not stripped and needs none. Two
    // formulas side by side are parted by a space, as "$a$$b$" would hold a double dollar.
    check({
        { "Autolink", { linked(u"https://x.org", u"https://x.org") }, u"<https://x.org>" },
        { "StyledAutolinkUsesBrackets", { linked(u"https://x.org", u"https://x.org", B) },
            u"[**https://x.org**](https://x.org)" },
        { "RelativeIsNoAutolink", { linked(u"a", u"a") }, u"[a](a)" },
        { "DestinationWithSpace", { linked(u"a", u"a b") }, u"[a](<a b>)" },
        { "UnbalancedParenthesis", { linked(u"a", u"x(y") }, u"[a](<x(y>)" },
        { "BalancedParentheses", { linked(u"a", u"x(y)") }, u"[a](x(y))" },
        { "EmptyDestination", { linked(u"a", u"") }, u"[a](<>)" },
        { "TitleQuotesEscaped", { linked(u"a", u"u", 0, QStringLiteral("say \"hi\" \\")) },
            u"[a](u \"say \\\"hi\\\" \\\\\")" },
        { "BracketsInLinkTextEscaped", { linked(u"a]b [c", u"u") }, u"[a\\]b \\[c](u)" },
        { "BangBeforeLinkEscaped", { plain(u"a!"), linked(u"b", u"u") }, u"a\\![b](u)" },
        { "LinkAroundStyledText", { linked(u"a ", u"u"), linked(u"b", u"u", B) }, u"[a **b**](u)" },
        { "CodeSpan", { styled(u"x*y", C) }, u"`x*y`" },
        { "CodeWithBacktickPadded", { styled(u"a`b", C) }, u"``a`b``" },
        { "CodeStartingWithBacktick", { styled(u"`a", C) }, u"`` `a ``" },
        { "CodeInSpacesPadded", { styled(u" a ", C) }, u"`  a  `" },
        { "CodeOfSpacesOnly", { styled(u"  ", C) }, u"`  `" },
        { "CodePipeInTable", { styled(u"a|b", C) }, u"`a\\|b`", InlineContext::TableCell },
        { "CodeSpacesStayInsideTheirSpan",
            { styled(u"x:", C | B), styled(u" ", C | I), styled(u"true", C) },
            u"**`x:`**<em>` `</em>`true`" },
        { "RawHtmlVerbatim", { plain(u"a "), { QStringLiteral("<span *x*>"), 0, {}, {}, true } },
            u"a <span *x*>" },
        { "Image", { image(u"a b.png", u"alt [1]") }, u"![alt \\[1\\]](<a b.png>)" },
        { "ImageInsideLink", { image(u"i.png", u"x", QStringLiteral("u")) }, u"[![x](i.png)](u)" },
        { "AdjacentFormulasSpaced", { math(u"a"), math(u"b") }, u"$a$ $b$" },
        { "FormulaPipeInTable", { math(u"a|b") }, u"$a\\|b$", InlineContext::TableCell },
        { "PriceStays", { plain(u"cost $5 and $6") }, u"cost $5 and $6" },
        { "DollarThatWouldBeFormulaEscaped", { plain(u"a $x$ b") }, u"a \\$x\\$ b" },
        { "DollarBesideFormula", { plain(u"$5 "), math(u"x") }, u"$5 $x$" },
    });
}

// A style or link over part of one piece of inline HTML cannot be written without changing the
// HTML: the piece keeps what covers all of it, and pieces side by side keep their own.
TEST(RendererInline, InlineHtmlCarriesOnlyStylesAndLinksOverWholePieces)
{
    // "<!-- c" and "omment -->" are two runs of one comment, so bold on the second alone is
    // dropped and starts again on the text after it. In the "<span a=1>" case bold covers both
    // runs and italic just the first, so only bold remains. "<x>" and "<y>" are complete tags, so
    // each keeps its own style although they touch.
    check({
        { "BoldOverPartOfComment", { plain(u"a "), html(u"<!-- c"), html(u"omment -->", B) },
            u"a <!-- comment -->" },
        { "BoldFromInsideCommentOntoText",
            { html(u"<!-- c"), html(u"omment -->", B), styled(u" and x", B) },
            u"<!-- comment --> **and x**" },
        { "ItalicOverCommentStartKeptOnText",
            { styled(u"x ", I), html(u"<!-- c", I), html(u"omment -->") },
            u"*x* <!-- comment -->" },
        { "StyleCommonToThePieceStays", { html(u"<span ", B | I), html(u"a=1>", B) },
            u"**<span a=1>**" },
        { "LinkOverPartOfTag", { html(u"<span "), html(u"a=1>", 0, QStringLiteral("u")) },
            u"<span a=1>" },
        { "PiecesSideBySideKeepTheirOwn", { html(u"<x>", B), html(u"<y>") }, u"**<x>**<y>" },
        { "WholeCommentInsideBold", { styled(u"a ", B), html(u"<!-- c -->", B) },
            u"**a <!-- c -->**" },
    });
}

// A shortcode is written only if the run's text is still that emoji, once or repeated: three give
// three shortcodes, while an added "x" leaves the characters as they are. A letter or digit next
// to the run also keeps the character, but punctuation does not.
TEST(RendererInline, EmojiRunsWriteTheirShortcodesWhileTheyStillMatch)
{
    const QString smile = QStringLiteral("\U0001F604");
    check({
        { "ThreeEqualEmoji",
            { { smile + smile + smile, 0, {}, {}, false, QStringLiteral("smile") } },
            u":smile::smile::smile:" },
        { "NoLongerMatching", { { smile + u'x', 0, {}, {}, false, QStringLiteral("smile") } },
            u"\U0001F604x" },
        { "BesideALetter", { plain(u"a"), { smile, 0, {}, {}, false, QStringLiteral("smile") } },
            u"a\U0001F604" },
        { "BeforeADigit", { { smile, 0, {}, {}, false, QStringLiteral("smile") }, plain(u"1") },
            u"\U0001F6041" },
        { "BesidePunctuation",
            { plain(u"("), { smile, 0, {}, {}, false, QStringLiteral("smile") }, plain(u")") },
            u"(:smile:)" },
    });
}

// The range is a start and a length, here inside "abc" but covering none of it.
TEST(RendererInline, EmptyRangeGivesEmptyText)
{
    const Renderer renderer(AttributedString(QStringLiteral("abc")));
    EXPECT_EQ(renderer.inlineMarkdown({ 1, 0 }, InlineContext::Paragraph), QString());
}

} // namespace
} // namespace wendroft
