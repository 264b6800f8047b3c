// The import invariant over text no one here wrote (the GFM and CommonMark examples) and over
// generated documents that mix every construct the importer cuts out or keeps raw.
#include "ImportTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

namespace wendroft::test {

using namespace Qt::StringLiterals;

namespace {

struct Example
{
    QString name;
    QString markdown;
};

// The examples of the GFM reference text, from the tests' own copy of their inputs.
QList<Example> gfmExamples()
{
    const QJsonArray array = QJsonDocument::fromJson(readTestData(u"gfm-examples.json"_s)).array();
    QList<Example> examples;
    for (const QJsonValue& value : array) {
        const QJsonObject example = value.toObject();
        examples.append({ QStringLiteral("GFM example %1").arg(example[u"example"].toInt()),
            example[u"markdown"].toString() });
    }
    return examples;
}

QList<Example> commonMarkExamples()
{
    const QJsonArray array
        = QJsonDocument::fromJson(readTestData(u"commonmark-examples.json"_s)).array();
    QList<Example> examples;
    for (const QJsonValue& value : array) {
        const QJsonObject example = value.toObject();
        examples.append({ QStringLiteral("CommonMark example %1 (%2)")
                              .arg(example[u"example"].toInt())
                              .arg(example[u"section"].toString()),
            example[u"markdown"].toString() });
    }
    return examples;
}

void expectInvariant(const QList<Example>& examples)
{
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name.toStdString());
        EXPECT_TRUE(importKeepsEveryLine(example.markdown));
        QString crlf = example.markdown;
        crlf.replace(u"\n"_s, u"\r\n"_s);
        EXPECT_TRUE(importKeepsEveryLine(crlf)) << "with CRLF line endings";
    }
}

// Lines that open, close or continue every construct the line pre-pass and the segment parse
// treat specially, so that random mixes hit their overlaps and unclosed forms.
const QStringList kSoupLines = {
    u""_s,
    u"   "_s,
    u"text"_s,
    u"more text with *emphasis*"_s,
    u"# Heading"_s,
    u"Setext"_s,
    u"==="_s,
    u"---"_s,
    u"..."_s,
    u"title: front"_s,
    u"```"_s,
    u"```js"_s,
    u"~~~"_s,
    u"````"_s,
    u"    indented code"_s,
    u"$$"_s,
    u"$$ x^2 $$"_s,
    u"$$ start"_s,
    u"end $$"_s,
    u"inline $a*b$ and $c*d$"_s,
    u"price $5 and $x$2"_s,
    u"[^1]: a footnote"_s,
    u"  footnote continued"_s,
    u"\tcontinued by tab"_s,
    u"[^n]: [^m]: twice"_s,
    u"<div>"_s,
    u"</div>"_s,
    u"<!-- comment"_s,
    u"-->"_s,
    u"<pre>"_s,
    u"</pre>"_s,
    u"<b>inline</b> html"_s,
    u"- item"_s,
    u"* star item"_s,
    u"1. ordered"_s,
    u"2) paren"_s,
    u"  - nested item"_s,
    u"- [ ] task"_s,
    u"- [x] done"_s,
    u"> quote"_s,
    u">"_s,
    u"> > nested quote"_s,
    u"> [!NOTE]"_s,
    u"> [ref]: /quoted"_s,
    u"> - quoted item"_s,
    u"| a | b |"_s,
    u"|---|:-:|"_s,
    u"| 1 | $x\\|y$ |"_s,
    u"a | b"_s,
    u"[ref]: /url"_s,
    u"   [ref]: /url \"title\""_s,
    u"  [other]: <x y> 'z'"_s,
    u"[ref]"_s,
    u"[x][ref]"_s,
    u"***"_s,
    u"==mark== :smile:"_s,
    u"\u4e2d\u6587"_s,
    u"trailing  "_s,
    u"back\\"_s,
    u"\uE000"_s,
    u"\uE0010\uE001"_s,
    u"\uE002 marker"_s,
    u"&#10;&#13;&#x2029;"_s,
    u"\u2029 separator"_s,
    u"lone\rreturn"_s,
};

QString soupDocument(std::mt19937& random)
{
    std::uniform_int_distribution<int> lineCount(1, 40);
    std::uniform_int_distribution<qsizetype> pick(0, kSoupLines.size() - 1);
    std::bernoulli_distribution endsWithNewline(0.7);
    QStringList lines;
    for (int n = lineCount(random); n > 0; --n)
        lines << kSoupLines[pick(random)];
    QString text = lines.join(u'\n');
    if (endsWithNewline(random))
        text += u'\n';
    return text;
}

} // namespace

TEST(MarkdownImporterInvariant, HoldsForEveryGfmSpecExample)
{
    const QList<Example> examples = gfmExamples();
    ASSERT_EQ(examples.size(), 673);
    expectInvariant(examples);
}

TEST(MarkdownImporterInvariant, HoldsForEveryCommonMarkExample)
{
    const QList<Example> examples = commonMarkExamples();
    ASSERT_EQ(examples.size(), 652);
    expectInvariant(examples);
}

TEST(MarkdownImporterInvariant, HoldsForGeneratedLineSoup)
{
    std::mt19937 random(20261214);
    for (int n = 0; n < 4000; ++n) {
        const QString document = soupDocument(random);
        SCOPED_TRACE(QStringLiteral("document %1:\n%2").arg(n).arg(document).toStdString());
        ASSERT_TRUE(importKeepsEveryLine(document))
            << modelDump(importMarkdown(document).content).toStdString();
    }
}

// A long text is assembled part by part as it is parsed: the blocks still give the text back
// across every place where one part ends, between parts cut out on their own too.
TEST(MarkdownImporterInvariant, HoldsForLongTextsParsedInParts)
{
    const QString markdown = longDocument();
    const qsizetype middle = markdown.indexOf(u"\nSetext 12\n"_s) + 1;
    QString mixed = markdown;
    mixed.insert(middle, u"$$\nx^2\n$$\n\n[^n]: a note\n    indented\n\n"_s);
    QString crlf = markdown;
    crlf.replace(u"\n"_s, u"\r\n"_s);
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        { "long", markdown },
        { "shifted", u"lead "_s.repeated(13'000) + u"\n\n\n"_s + markdown + u"\n\n"_s },
        { "front matter, math and a footnote between parts", u"---\ntitle: t\n---\n"_s + mixed },
        { "CRLF", crlf },
    };
    for (const auto& [name, text] : cases)
        EXPECT_TRUE(importKeepsEveryLine(text)) << name;
}

TEST(MarkdownImporterInvariant, HoldsForTheFeatureFixture)
{
    EXPECT_TRUE(importKeepsEveryLine(QString::fromUtf8(readTestData(u"feature.md"_s))));
}

} // namespace wendroft::test
