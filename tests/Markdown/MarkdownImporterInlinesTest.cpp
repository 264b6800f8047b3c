// Inline content into styled runs.
#include "ImportTestSupport.h"

namespace wendroft::test {

using namespace Qt::StringLiterals;

namespace {

// The first paragraph's runs, without "md.block" and "md.origin", as a dump line each.
QString runsOf(const QString& markdown)
{
    const AttributedString content = importMarkdown(markdown).content;
    QString dump;
    // Only the first entry is dumped, so a case whose text falls into several paragraphs would
    // show just the first of them. Content without paragraphs gives an empty dump.
    const std::vector<ParagraphEntry> entries = paragraphEntries(content);
    if (entries.empty())
        return dump;
    // The ranges passed to the callback are positions in the whole content, which is why the text
    // is cut from the full string and not from the paragraph.
    content.enumerateAttributes(entries[0].content, [&](const Attributes& a, TextRange r, bool&) {
        dump += u'[' + escaped(content.string().mid(r.location, r.length)) + u']';
        const QString attributes = runDescription(a);
        // A run with nothing to report gets no braces, so plain text is just "[a ]".
        if (!attributes.isEmpty())
            dump += u'{' + attributes + u'}';
    });
    return dump;
}

} // namespace

TEST(MarkdownImporterInlines, StylesLinksAndBreaksBecomeRuns)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString runs;
    };
    // Styles are bits that add up in md.inline: strong is 1 and emphasis 2, so bold inside
    // emphasis is 3. A soft break vanishes between two Chinese or Japanese characters, even when
    // the second one lies in another run, and becomes a space if either side is Latin or Korean.
    // In the last case each of the four characters written as entities turns into one space, so
    // none of them can end the paragraph or the line.
    const Case cases[] = {
        { "StrongInsideEmphasis", u"*a **b** c*"_s,
            u"[a ]{md.inline=2}[b]{md.inline=3}[ c]{md.inline=2}"_s },
        { "Strikethrough", u"~~gone~~"_s, u"[gone]{md.inline=4}"_s },
        { "InlineCode", u"x `a  *b*` y"_s, u"[x ][a  *b*]{md.inline=16}[ y]"_s },
        { "LinkWithBoldPart", u"[a **b**](/u \"T\")"_s,
            u"[a ]{md.link=/u md.linkTitle=T}[b]{md.inline=1 md.link=/u md.linkTitle=T}"_s },
        { "LinkWithEmptyTitle", u"[a](/u \"\")"_s, u"[a]{md.link=/u}"_s },
        { "ImageInsideLink", u"[![i](p.png)](/u)"_s,
            u"[\\ufffc]{image(p.png, alt \"i\", title \"-\") md.link=/u}"_s },
        { "HardBreakBackslash", u"a\\\nb"_s, u"[a\\u2028b]"_s },
        { "HardBreakSpaces", u"a  \nb"_s, u"[a\\u2028b]"_s },
        { "SoftBreakEnglish", u"one\ntwo"_s, u"[one two]"_s },
        { "SoftBreakChinese", u"\u4e2d\u6587\n\u7ee7\u7eed"_s, u"[\u4e2d\u6587\u7ee7\u7eed]"_s },
        { "SoftBreakEnglishThenChinese", u"word\n\u4e2d\u6587"_s, u"[word \u4e2d\u6587]"_s },
        { "SoftBreakBeforeStyledChinese", u"\u4e2d\n*\u6587*"_s,
            u"[\u4e2d][\u6587]{md.inline=2}"_s },
        { "SoftBreakJapanese", u"\u65e5\u672c\u8a9e\u306e\n\u30c6\u30ad\u30b9\u30c8"_s,
            u"[\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8]"_s },
        // Korean separates words with spaces: the break between two of them stays one.
        { "SoftBreakKorean", u"\uc788\uc5b4\uc11c\n\uc774\ub7ec\ud55c"_s,
            u"[\uc788\uc5b4\uc11c \uc774\ub7ec\ud55c]"_s },
        { "SoftBreakHangulJamo", u"\u1100\u1161\n\u3131\uffa1"_s,
            u"[\u1100\u1161 \u3131\uffa1]"_s },
        { "EntityLineFeedsStayInside", u"foo&#10;&#10;bar&#13;&#x2029;"_s, u"[foo  bar  ]"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.markdown), c.runs);
    }
}

TEST(MarkdownImporterInlines, InlineHtmlStylesAndRawRuns)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString runs;
    };
    // A style tag takes effect only as a pair without attributes and with something between the
    // tags; otherwise it stays as raw text. Pairs may cross: "a" has bold 1, "b" has 1 + 2 = 3 and
    // "c" has only italic 2. Superscript inside subscript replaces it, so the result is 128 alone
    // and not a sum. A newline inside a raw tag becomes U+2028, one for CRLF as well, which keeps
    // the tag within its paragraph.
    const Case cases[] = {
        { "Bold", u"a <b>x</b> y"_s, u"[a ][x]{md.inline=1}[ y]"_s },
        { "UpperCaseTag", u"<B>x</B>"_s, u"[x]{md.inline=1}"_s },
        { "Span", u"<span>x</span>"_s, u"[<span>]{md.raw=1}[x][</span>]{md.raw=1}"_s },
        { "Comment", u"a <!-- c --> b"_s, u"[a ][<!-- c -->]{md.raw=1}[ b]"_s },
        { "Breaks", u"a<br>b<br/>c<br />d"_s, u"[a\\u2028b\\u2028c\\u2028d]"_s },
        { "SupReplacesSub", u"<sub><sup>x</sup></sub>"_s, u"[x]{md.inline=128}"_s },
        { "SelfClosingStyleTagStaysRaw", u"<b/>x"_s, u"[<b/>]{md.raw=1}[x]"_s },
        // Style tags that show nothing, carry attributes or do not pair stay as written.
        { "EmptyAnchorsStayRaw", u"<i id=\"old_anchor\"></i><i id=\"other\"></i>"_s,
            u"[<i id=\"old_anchor\"></i><i id=\"other\"></i>]{md.raw=1}"_s },
        { "EmptyPairStaysRaw", u"a<b></b>c"_s, u"[a][<b></b>]{md.raw=1}[c]"_s },
        { "TagWithAttributesStaysRaw", u"<b class=\"k\">x</b>"_s,
            u"[<b class=\"k\">]{md.raw=1}[x][</b>]{md.raw=1}"_s },
        { "UnclosedSupStaysRaw", u"x<sup>1<sup>"_s, u"[x][<sup>]{md.raw=1}[1][<sup>]{md.raw=1}"_s },
        { "StrayClosingTagStaysRaw", u"a</b> <em>b</em>"_s,
            u"[a][</b>]{md.raw=1}[ ][b]{md.inline=2}"_s },
        { "CrossedPairsStillStyle", u"<b>a<i>b</b>c</i>"_s,
            u"[a]{md.inline=1}[b]{md.inline=3}[c]{md.inline=2}"_s },
        { "RawKeepsStyleInForce", u"**a <span>**"_s,
            u"[a ]{md.inline=1}[<span>]{md.inline=1 md.raw=1}"_s },
        { "MultiLineTag", u"a <span\nclass=\"x\">b"_s,
            u"[a ][<span\\u2028class=\"x\">]{md.raw=1}[b]"_s },
        { "MultiLineTagCrlf", u"a <span\r\nclass=\"x\">b"_s,
            u"[a ][<span\\u2028class=\"x\">]{md.raw=1}[b]"_s },
        { "Kbd", u"<kbd>K</kbd> <mark>m</mark> <u>u</u> <del>d</del>"_s,
            u"[K]{md.inline=256}[ ][m]{md.inline=32}[ ][u]{md.inline=8}[ ][d]{md.inline=4}"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.markdown), c.runs);
    }
}

TEST(MarkdownImporterInlines, HighlightMarkersPairUp)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString runs;
    };
    // Highlight is the bit 32, so bold within it gives 33. The equals signs stay as text when
    // spaces stand just inside them, when no closing pair follows, when there are three in a row,
    // or when they are part of inline code.
    const Case cases[] = {
        { "Simple", u"a ==mark== b"_s, u"[a ][mark]{md.inline=32}[ b]"_s },
        { "KeepsOtherStyles", u"==a **b**=="_s, u"[a ]{md.inline=32}[b]{md.inline=33}"_s },
        { "SpacesInside", u"== not =="_s, u"[== not ==]"_s },
        { "NoCloser", u"a==b and more"_s, u"[a==b and more]"_s },
        { "InsideCode", u"`==x==` ok"_s, u"[==x==]{md.inline=16}[ ok]"_s },
        { "TripleMarkers", u"===x==="_s, u"[===x===]"_s },
        { "TwoPairs", u"==a== and ==b=="_s, u"[a]{md.inline=32}[ and ][b]{md.inline=32}"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.markdown), c.runs);
    }
}

TEST(MarkdownImporterInlines, EmojiShortcodesBecomeEmoji)
{
    // The emoji is read from the table itself, so the expected runs follow whatever the table
    // holds.
    const QString smile = EmojiShortcode::table().value(u"smile"_s);
    // With an empty value the expected runs would shrink to "[]" and the cases below would no
    // longer describe an emoji.
    ASSERT_FALSE(smile.isEmpty());
    struct Case
    {
        const char* name;
        QString markdown;
        QString runs;
    };
    // A letter directly before or after the colons prevents the replacement, and names are
    // case-sensitive. In ":-:smile:" the name "-" is rejected, but the colon that ended it may
    // still open the next name, so only ":-" is left as text. Names in inline code are skipped
    // without using up a later one: in CodeNameThenPlainName the second smile is still replaced.
    // The run keeps the name in md.emoji beside the character.
    const Case cases[] = {
        { "Alone", u":smile:"_s, u"["_s + smile + u"]{md.emoji=smile}"_s },
        { "InBold", u"**a :smile:**"_s,
            u"[a ]{md.inline=1}["_s + smile + u"]{md.emoji=smile md.inline=1}"_s },
        { "LetterBefore", u"a:smile:"_s, u"[a:smile:]"_s },
        { "LetterAfter", u":smile:b"_s, u"[:smile:b]"_s },
        { "UpperCase", u":Smile:"_s, u"[:Smile:]"_s },
        { "InsideCode", u"`:smile:`"_s, u"[:smile:]{md.inline=16}"_s },
        { "Unknown", u":no_such_code:"_s, u"[:no_such_code:]"_s },
        { "RejectedNameLendsItsColon", u":-:smile:"_s,
            u"[:-]["_s + smile + u"]{md.emoji=smile}"_s },
        { "OtherColonsAround", u"at 10:30: *x* :smile: a:b"_s,
            u"[at 10:30: ][x]{md.inline=2}[ ]["_s + smile + u"]{md.emoji=smile}[ a:b]"_s },
        { "CodeNameThenPlainName", u"`:smile:` :smile:"_s,
            u"[:smile:]{md.inline=16}[ ]["_s + smile + u"]{md.emoji=smile}"_s },
        { "OnlyCodeNames", u"`:smile:` and `:smile:`"_s,
            u"[:smile:]{md.inline=16}[ and ][:smile:]{md.inline=16}"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.markdown), c.runs);
    }
}

// The paragraphs of a document are built one after another: a break, a marker or a shortcode
// reads only its own paragraph, never the end of the one before.
TEST(MarkdownImporterInlines, EachParagraphReadsOnlyItsOwnText)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList texts;
    };
    // In the first case the empty link gives no text, so the soft break is the first thing in its
    // paragraph. If the importer looked back into the paragraph before, it would find a Chinese
    // character on both sides and drop the break; the expected text starts with a space instead.
    // The other two cases split a pair of markers and a shortcode over a blank line, and neither
    // may join up.
    const Case cases[] = {
        { "SoftBreakAfterAWideParagraph", u"\u4e2d\n\n[](u)\n\u6587"_s,
            { u"\u4e2d"_s, u" \u6587"_s } },
        { "HighlightMarkersAcrossParagraphs", u"x ==a\n\nb== y"_s, { u"x ==a"_s, u"b== y"_s } },
        { "ShortcodeAcrossParagraphs", u"a :smile\n\n: b"_s, { u"a :smile"_s, u": b"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList texts;
        for (const ImportedParagraph& paragraph : importedParagraphs(c.markdown))
            texts << paragraph.text;
        // Comparing whole lists also fixes the number of paragraphs, so a lost or extra one fails
        // here.
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(MarkdownImporterInlines, FormulasBecomeAttachmentsWithTheStyleInForce)
{
    // The formula shrinks to one attachment character that carries its source and the bold of the
    // text around it, so all three runs have style 1.
    EXPECT_EQ(runsOf(u"**a $x^2$ b**"_s),
        u"[a ]{md.inline=1}[\\ufffc]{math(x^2) md.inline=1}[ b]{md.inline=1}"_s);
    EXPECT_EQ(runsOf(u"`$x$`"_s), u"[$x$]{md.inline=16}"_s);
    // Dollar signs in a link's text or address are the link's own characters.
    EXPECT_EQ(
        runsOf(u"[$http service](/service/$http)"_s), u"[$http service]{md.link=/service/$http}"_s);
    // The dollars inside the link do not pair with those after it: "$y$" still becomes a formula
    // of its own.
    EXPECT_EQ(runsOf(u"[$x$](/u) $y$"_s), u"[$x$]{md.link=/u}[ ][\\ufffc]{math(y)}"_s);
    // A raw tag keeps its dollars too, since a cut inside the attribute would break the tag apart.
    EXPECT_EQ(runsOf(u"a <span title=\"$x$\">"_s), u"[a ][<span title=\"$x$\">]{md.raw=1}"_s);
}

// Lines of ASCII only and lines with wider characters are cut around their formulas apart; the
// text on each side of a formula keeps its place either way.
TEST(MarkdownImporterInlines, FormulasKeepTheirPlaceInAnyLine)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString runs;
    };
    // The accented cases catch a mix-up of UTF-8 bytes and QChar positions. In Accents the first
    // formula starts at QChar 4 but at byte 6, because each é takes two bytes, so a byte offset
    // used as a string index would cut too far to the right. AsciiLineAfterWideOne puts both sorts
    // of line into one paragraph, where the break between them becomes the space before "long".
    const Case cases[] = {
        { "Ascii", u"a $x$ bb $yy$ c"_s, u"[a ][\\ufffc]{math(x)}[ bb ][\\ufffc]{math(yy)}[ c]"_s },
        { "AsciiAtBothEnds", u"$x$ mid $y$"_s, u"[\\ufffc]{math(x)}[ mid ][\\ufffc]{math(y)}"_s },
        { "Accents", u"\u00e9t\u00e9 $x$ \u00fc $y$"_s,
            u"[\u00e9t\u00e9 ][\\ufffc]{math(x)}[ \u00fc ][\\ufffc]{math(y)}"_s },
        { "WideFormula", u"a $\u65e5$ b"_s, u"[a ][\\ufffc]{math(\u65e5)}[ b]"_s },
        { "AsciiLineAfterWideOne", u"\u4e2d $x$\nlong ascii $y$ end"_s,
            u"[\u4e2d ][\\ufffc]{math(x)}[ long ascii ][\\ufffc]{math(y)}[ end]"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runsOf(c.markdown), c.runs);
    }
}

} // namespace wendroft::test
