#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "ExportTestSupport.h"
#include "ModelBuilder.h"

#include <gtest/gtest.h>

#include <random>

namespace wendroft {
namespace {

using namespace test;

// What one character of a paragraph carries, in comparable form.
struct CharacterAttributes
{
    qint64 style = 0;
    QString link;
    QString title;
    QString emoji;
    QString attachment; // "math:latex" or "image:source|alt|title"

    friend bool operator==(const CharacterAttributes&, const CharacterAttributes&) = default;
};

std::string describe(const AttributedString& text)
{
    std::string out = text.string().toStdString() + "\n";
    text.enumerateAttributes({ 0, text.length() }, [&](const Attributes& a, TextRange r, bool&) {
        out += "  [" + std::to_string(r.location) + "," + std::to_string(r.end()) + ")";
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (it.key() == kBlockAttribute || it.key() == kOriginAttribute)
                continue;
            out += " " + it.key().toStdString() + "=" + it.value().toString().toStdString();
        }
        out += "\n";
    });
    return out;
}

std::vector<CharacterAttributes> characterAttributes(const AttributedString& text, int length)
{
    std::vector<CharacterAttributes> result;
    for (int i = 0; i < length; ++i) {
        const Attributes a = text.attributes(i);
        CharacterAttributes c { a.value(kInlineAttribute).toInteger(),
            a.value(kLinkAttribute).toString(), a.value(kLinkTitleAttribute).toString(),
            a.value(kEmojiAttribute).toString(), {} };
        const AttributeValue attachment = a.value(kAttachmentAttribute);
        if (const auto math = attachment.as<MathAttachment>())
            c.attachment = QStringLiteral("math:") + math->latex();
        else if (const auto image = attachment.as<ImageAttachment>())
            c.attachment = QStringLiteral("image:") + image->source() + u'|' + image->alt() + u'|'
                + image->imageTitle().value_or(QString());
        result.push_back(c);
    }
    return result;
}

// Random paragraphs of every inline kind, written so that a faithful exporter must bring each
// back: no white space at the edges of the paragraph or of a styled span, where Markdown has no
// way to keep it, and no plain "=": highlight markers are found after escapes are resolved, so a
// plain "==" pair cannot be kept from highlighting.
class InlineGenerator
{
public:
    explicit InlineGenerator(unsigned seed)
        : m_random(seed)
    { }

    AttributedString paragraph()
    {
        ModelBuilder builder;
        const int runs = pick(1, 6);
        for (int i = 0; i < runs; ++i)
            addRun(builder);
        AttributedString text = builder.end().text();
        // A paragraph opening with "[^label]:" is how the model holds a footnote definition.
        if (text.length() == 1 || text.string().startsWith(QStringLiteral("[^")))
            text.insert(
                AttributedString(QStringLiteral("x "), { { kBlockAttribute, BlockInfo::plain() } }),
                0);
        return text;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution(low, high)(m_random); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Words of letters, digits and the characters Markdown gives a meaning, one space apart.
    QString words()
    {
        static const QStringList pieces { QStringLiteral("word"), QStringLiteral("a"),
            QStringLiteral("x2"), QStringLiteral("\u00e9t\u00e9"), QStringLiteral("\u4e2d\u6587"),
            QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("a_b"), QStringLiteral("\\"),
            QStringLiteral("`"), QStringLiteral("~"), QStringLiteral("["), QStringLiteral("]"),
            QStringLiteral("]("), QStringLiteral("<b"), QStringLiteral("<"),
            QStringLiteral("&amp;"), QStringLiteral("&"), QStringLiteral("|"), QStringLiteral("$"),
            QStringLiteral("$5"), QStringLiteral("#"), QStringLiteral("!"), QStringLiteral("+"),
            QStringLiteral("-"), QStringLiteral("1."), QStringLiteral(">"), QStringLiteral(":"),
            QStringLiteral("(x)"), QStringLiteral("[^1]"), QStringLiteral("**"),
            QStringLiteral("\""), QStringLiteral("."), QStringLiteral("a\u2028b") };
        QString text;
        const int count = pick(1, 4);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            text += pieces[pick(0, int(pieces.size()) - 1)];
        }
        return text;
    }

    void addRun(ModelBuilder& builder)
    {
        const bool first = builder.text().isEmpty();
        // Plain text between runs keeps them apart; a leading space only after something.
        if (!first && chance(70))
            builder.run(u' ' + words() + (chance(50) ? QStringLiteral(" ") : QString()));
        switch (pick(0, 7)) {
        case 0:
            builder.run(words());
            break;
        case 1: {
            static const int styles[]
                = { 1, 2, 4, 8, 32, 64, 128, 256, 1 | 2, 1 | 4, 2 | 8, 1 | 32 };
            builder.run(words(), { { kInlineAttribute, styles[pick(0, 11)] } });
            break;
        }
        case 2: {
            static const QStringList code { QStringLiteral("x"), QStringLiteral("a`b"),
                QStringLiteral("``"), QStringLiteral("f(x) | y"), QStringLiteral("*a*"),
                QStringLiteral("$x$") };
            builder.run(code[pick(0, int(code.size()) - 1)], { { kInlineAttribute, 16 } });
            break;
        }
        case 3: {
            static const QStringList destinations { QStringLiteral("https://x.org/a"),
                QStringLiteral("a b"), QStringLiteral("x(y)"), QStringLiteral("x(y"),
                QStringLiteral("/p?q=1&r=2"), QStringLiteral("https://x.org/a") };
            const QString destination = destinations[pick(0, int(destinations.size()) - 1)];
            Attributes a { { kLinkAttribute, destination } };
            if (chance(40))
                a.insert(kLinkTitleAttribute, QStringLiteral("say \"hi\""));
            const QString text = chance(30) ? destination : words();
            if (chance(30))
                a.insert(kInlineAttribute, 1);
            builder.run(text, a);
            break;
        }
        case 4: {
            static const QStringList latex { QStringLiteral("x^2"), QStringLiteral("a+b"),
                QStringLiteral("\\alpha"), QStringLiteral("a|b") };
            builder.run(QString(kAttachmentCharacter),
                { { kAttachmentAttribute,
                    std::make_shared<MathAttachment>(latex[pick(0, int(latex.size()) - 1)]) } });
            // A formula directly followed by a digit is no formula in Markdown.
            builder.run(QStringLiteral(" "));
            break;
        }
        case 5: {
            const std::optional<QString> title
                = chance(50) ? std::optional(QStringLiteral("t \"q\"")) : std::nullopt;
            builder.run(QString(kAttachmentCharacter),
                { { kAttachmentAttribute,
                    std::make_shared<ImageAttachment>(
                        chance(50) ? QStringLiteral("a.png") : QStringLiteral("my pic.png"),
                        chance(50) ? QStringLiteral("alt [x]") : QStringLiteral("alt"), title,
                        std::nullopt) } });
            break;
        }
        case 6:
            // A shortcode touching a letter or digit would not be one: such emoji are written
            // as characters and lose their name, so they stand apart here.
            builder.run(QStringLiteral(" "));
            builder.run(QStringLiteral("\U0001F604").repeated(pick(1, 3)),
                { { kEmojiAttribute, QStringLiteral("smile") } });
            builder.run(QStringLiteral(" "));
            break;
        default:
            builder.run(QStringLiteral("[^note]"));
            break;
        }
    }

    std::mt19937 m_random;
};

// Drops white space at the paragraph's edges, which no Markdown paragraph keeps.
AttributedString trimmedParagraph(const AttributedString& text)
{
    AttributedString out = text;
    while (out.length() > 1 && out.string().at(out.length() - 2).isSpace())
        out.deleteCharacters({ out.length() - 2, 1 });
    while (out.length() > 1 && out.string().front().isSpace())
        out.deleteCharacters({ 0, 1 });
    return out;
}

TEST(InlineProperty, RandomInlineTextsComeBackWithTheSameCharactersAndAttributes)
{
    int failures = 0;
    for (unsigned seed = 1; seed <= 3000 && failures < 5; ++seed) {
        const AttributedString original = trimmedParagraph(InlineGenerator(seed).paragraph());
        const QString markdown = MarkdownExporter().exportFragment(original);
        const AttributedString back = MarkdownImporter().importDocument(markdown).content;
        const int length = original.length() - 1;
        const bool same = back.length() == original.length() && back.string() == original.string()
            && characterAttributes(back, length) == characterAttributes(original, length);
        if (!same) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << "\nmarkdown: " << markdown.toStdString()
                          << "\noriginal: " << describe(original) << "back: " << describe(back);
        }
    }
}

// One run of a hand-made paragraph.
struct Span
{
    const char16_t* text;
    int style = 0;
    bool raw = false;
};

AttributedString paragraphOf(const std::vector<Span>& spans)
{
    ModelBuilder builder;
    for (const Span& span : spans) {
        Attributes attributes;
        if (span.style != 0)
            attributes.insert(kInlineAttribute, span.style);
        if (span.raw)
            attributes.insert(kRawAttribute, 1);
        builder.run(QString::fromUtf16(span.text), attributes);
    }
    return builder.end().text();
}

struct ReadBackCase
{
    const char* name;
    std::vector<Span> made;
    std::vector<Span> readBack; // empty: the same as made
};

void expectReadBack(const ReadBackCase& c)
{
    SCOPED_TRACE(c.name);
    const AttributedString made = paragraphOf(c.made);
    const AttributedString expected = paragraphOf(c.readBack.empty() ? c.made : c.readBack);
    const QString markdown = MarkdownExporter().exportFragment(made);
    const AttributedString back = MarkdownImporter().importDocument(markdown).content;
    const int length = expected.length() - 1;
    EXPECT_EQ(back.string(), expected.string()) << markdown.toStdString();
    EXPECT_TRUE(characterAttributes(back, length) == characterAttributes(expected, length))
        << "markdown: " << markdown.toStdString() << "\nback: " << describe(back);
}

// A span that closes where the next one opens: their "*" delimiters side by side would read as
// one run, so the later span takes tags.
TEST(InlineProperty, SpansSideBySideComeBackAsMade)
{
    constexpr int B = 1;
    constexpr int I = 2;
    constexpr int S = 4;
    const ReadBackCase cases[] = {
        { "ItalicThenBold", { { u"a", I }, { u"b", B } }, {} },
        { "BoldThenItalic", { { u"a", B }, { u"b", I } }, {} },
        { "BoldItalicBold", { { u"x ", 0 }, { u"a", B }, { u"b", I }, { u"c", B } }, {} },
        { "OverlappingSpans",
            { { u"package ", 0 }, { u"manage you ", I }, { u"have the root d", B | I },
                { u"irecto", B }, { u"ry:", 0 } },
            {} },
        { "StrikethroughThenBold", { { u"a", S }, { u"b", B } }, {} },
        { "EscapedAsteriskBeforeBold", { { u"a*", 0 }, { u"b", B } }, {} },
        { "CodeWithItalicSpaceBetweenCode",
            { { u"pass ", 0 }, { u"x:", 16 | B }, { u" ", 16 | I }, { u"true", 16 } }, {} },
    };
    for (const ReadBackCase& c : cases)
        expectReadBack(c);
}

// Inline HTML is written as it stands: a style or link over part of one piece of it has no
// place there and reads back as the style the whole piece shares.
TEST(InlineProperty, InlineHtmlComesBackWithTheStylesOverWholePieces)
{
    constexpr int B = 1;
    const ReadBackCase cases[] = {
        { "BoldOverPartOfAComment",
            { { u"text ", 0 }, { u"<!-- c", 0, true }, { u"omment -->", B, true } },
            { { u"text ", 0 }, { u"<!-- comment -->", 0, true } } },
        { "BoldFromACommentOntoText",
            { { u"text ", 0 }, { u"<!-- c", 0, true }, { u"omment -->", B, true },
                { u" more", B } },
            { { u"text ", 0 }, { u"<!-- comment -->", 0, true }, { u" ", 0 }, { u"more", B } } },
        { "BoldOverAWholeTag", { { u"a ", 0 }, { u"<x>", B, true }, { u"<y>", 0, true } }, {} },
    };
    for (const ReadBackCase& c : cases)
        expectReadBack(c);
}

// A footnote definition reads on over indented lines only, so the lines after its hard breaks
// stay in it.
TEST(InlineProperty, FootnoteDefinitionKeepsTheLinesAfterItsHardBreaks)
{
    const ReadBackCase cases[] = {
        { "OneBreak", { { u"[^note]: first\u2028second", 0 } }, {} },
        { "TwoBreaksAndAStyle", { { u"[^n]: a\u2028", 0 }, { u"b", 1 }, { u"\u2028c", 0 } }, {} },
        { "LineThatWouldOpenAHeading", { { u"[^n]: a\u2028# b", 0 } }, {} },
    };
    for (const ReadBackCase& c : cases)
        expectReadBack(c);
}

} // namespace
} // namespace wendroft
