/*
 * Sends Markdown through import and export and checks what comes back. With untouchedRoundTrip the
 * output has to equal the input character for character; with ownFormRoundTrip the exporter may
 * spell things its own way, so the HTML that cmark renders from both texts is compared instead.
 * The inputs are the GFM and CommonMark examples, a fixture, real files and generated text.
 * Examples whose own form is known to render differently are listed in ownFormLimits, and the last
 * test expects exactly those to differ.
 */
#include "CmarkHtml.h"
#include "ExportTestSupport.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace wendroft {
namespace {

using namespace test;
using namespace Qt::StringLiterals;

// Makes white space visible in failure messages. A line feed becomes a written \n followed by the
// real line feed, so long texts still print line by line and a lost final newline shows up.
std::string printable(const QString& text)
{
    QString out = text;
    out.replace(u'\n', QStringLiteral("\\n\n")).replace(u'\t', QStringLiteral("\\t"));
    return out.toStdString();
}

void expectUntouchedRoundTrip(const std::vector<Example>& examples)
{
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name.toStdString());
        // EXPECT rather than ASSERT lets the remaining examples run after one has failed; the
        // trace above names the one at fault.
        EXPECT_EQ(printable(untouchedRoundTrip(e.markdown)), printable(e.markdown));
    }
}

TEST(RoundTrip, UntouchedGfmExamplesExportByteForByte)
{
    const std::vector<Example> examples = gfmExamples();
    // The loop would pass on an empty or shortened list, so the number of examples is pinned
    // first.
    ASSERT_EQ(examples.size(), 673u);
    expectUntouchedRoundTrip(examples);
}

TEST(RoundTrip, UntouchedCommonMarkExamplesExportByteForByte)
{
    const std::vector<Example> examples = commonMarkExamples();
    // A lower bound is enough to notice examples that were not loaded, without tying the test to
    // an exact number.
    ASSERT_GT(examples.size(), 600u);
    expectUntouchedRoundTrip(examples);
}

TEST(RoundTrip, UntouchedExamplesKeepTheirSurroundings)
{
    // Each example again without its final newline, after blank lines, and between blocks set
    // three blank lines apart.
    std::vector<Example> variants;
    for (const Example& e : gfmExamples()) {
        QString bare = e.markdown;
        // Takes off one character, which is the example's final newline, and leaves any blank
        // lines before it.
        bare.chop(1);
        variants.push_back({ e.name + QStringLiteral("-bare"), bare });
        variants.push_back(
            { e.name + QStringLiteral("-leading"), QStringLiteral("\n\n") + e.markdown });
        // The first line feed after "Above" ends the heading and the other three are the blank
        // lines. Below the example its own final newline does that first job, so three more are
        // added there instead of four.
        variants.push_back({ e.name + QStringLiteral("-spaced"),
            QStringLiteral("# Above\n\n\n\n") + e.markdown + QStringLiteral("\n\n\nbelow") });
    }
    expectUntouchedRoundTrip(variants);
}

TEST(RoundTrip, UntouchedFeatureFixtureExportsByteForByte)
{
    const QString feature
        = QString::fromUtf8(readFileBytes(exportDataPath(QStringLiteral("feature.md"))));
    // An empty text would check nothing, so the test stops here.
    ASSERT_FALSE(feature.isEmpty());
    QString bare = feature;
    // Takes off all newlines at the end, not just one, so that the bare variant ends in visible
    // text.
    while (bare.endsWith(u'\n'))
        bare.chop(1);
    expectUntouchedRoundTrip(
        { { QStringLiteral("feature"), feature }, { QStringLiteral("feature-bare"), bare } });
}

TEST(RoundTrip, UntouchedRealWorldFilesExportByteForByte)
{
    int checked = 0;
    int skipped = 0;
    for (const QString& path : realWorldMarkdownFiles()) {
        const QByteArray bytes = readFileBytes(path);
        // The decoder keeps its error flag and any half-read character between calls, so a new one
        // is made for each file; one bad file would otherwise count against those after it.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The call returns a proxy that decodes when it is converted to QString. The type has to
        // be spelled out here, or hasError below would be asked before any byte was read.
        const QString text = decoder(bytes);
        if (decoder.hasError()) {
            ++skipped;
            continue;
        }
        SCOPED_TRACE(path.toStdString());
        const QString exported = untouchedRoundTrip(text);
        // Comparing inside EXPECT_TRUE keeps gtest from printing two whole files. The message
        // gives the offset of the first difference; std::mismatch with both ends stops at the
        // shorter text, so a cut-off export reports its own length.
        EXPECT_TRUE(exported == text)
            << "first difference at "
            << std::mismatch(exported.begin(), exported.end(), text.begin(), text.end()).first
                - exported.begin();
        ++checked;
    }
    std::cout << "checked " << checked << " Markdown files, skipped " << skipped
              << " that are not UTF-8\n";
    RecordProperty("checked", checked);
    // The web packages alone bring over two hundred; fewer means set-up did not install them.
    EXPECT_GE(checked, 200) << "run tools/setup: web/node_modules holds the real-world files";
}

TEST(RoundTrip, FootnoteListAboveATopLevelListStaysInTheFootnote)
{
    // The first list is indented by two spaces and belongs to the footnote; the dash in column
    // zero opens another list outside it. The two must not run together, although no blank line
    // parts them.
    const QString markdown = u"Text[^1].\n\n[^1]: Note:\n  - one\n- top item\n"_s;
    EXPECT_EQ(printable(untouchedRoundTrip(markdown)), printable(markdown));
}

TEST(RoundTrip, LineAfterAFootnoteListKeepsItsLeadingSpace)
{
    // The text ends in a line indented by a single space and has no final newline; both have to
    // survive.
    const QString markdown = u"[^1]: A note\n  - d\n T"_s;
    EXPECT_EQ(printable(untouchedRoundTrip(markdown)), printable(markdown));
}

TEST(RoundTrip, FenceInsideAListItemClosesWithTheItem)
{
    // The fence in the item has no closing line: it ends where "* other" ends the item. The later
    // fence, indented by one space, lies outside the items and therefore opens a new code block
    // instead of closing the first.
    const QString markdown = u"- item\n  ```\n  code\n* other\n$$x$$\n ```\n"_s;
    EXPECT_EQ(printable(untouchedRoundTrip(markdown)), printable(markdown));
}

TEST(RoundTrip, ParagraphOfManyStyledSpansExportsWithoutDeepRecursion)
{
    // Once one level of recursion per span: this overflowed the stack.
    QString markdown;
    // Even turns add strong text and odd ones emphasis, which puts 25,000 spans of each into a
    // single paragraph.
    for (int i = 0; i < 50'000; ++i)
        markdown += i % 2 ? u"*a* "_s : u"**b** "_s;
    markdown += u'\n';
    // Compared as a truth value, since a failure would otherwise print two texts of 250,001
    // characters.
    EXPECT_TRUE(untouchedRoundTrip(markdown) == markdown);
}

// A table of `columns` columns in every alignment whose body rows are short, long, hold escaped
// pipes and code spans with pipes.
QString wideTable(int columns)
{
    // In order: no alignment, left, centre and right, dealt out to the columns by c % 4.
    static const QString markers[] = { u"---"_s, u":--"_s, u":-:"_s, u"--:"_s };
    QString header = u"|"_s;
    QString delimiter = u"|"_s;
    QString shortRow = u"|"_s;
    QString longRow = u"|"_s;
    QString escapes = u"|"_s;
    QString code = u"|"_s;
    for (int c = 0; c < columns; ++c) {
        const QString n = QString::number(c);
        header += u" h"_s + n + u" |"_s;
        delimiter += markers[c % 4] + u'|';
        // The short row lacks its last cell; with a single column nothing but the opening pipe is
        // left.
        if (c + 1 < columns)
            shortRow += u" s"_s + n + u" |"_s;
        longRow += u" l"_s + n + u" |"_s;
        escapes += u" a\\|"_s + n + u" |"_s;
        // GFM splits a row into cells before it reads code spans, so the pipe needs its backslash
        // even between backticks.
        code += u" `x\\|"_s + n + u"` |"_s;
    }
    // Two cells more than the header has. GFM ignores them when rendering, but an untouched export
    // still has to write them back.
    longRow += u" extra | more |"_s;
    return u"Before.\n\n"_s + header + u'\n' + delimiter + u'\n' + shortRow + u'\n' + longRow
        + u'\n' + escapes + u'\n' + code + u"\n\nAfter.\n"_s;
}

TEST(RoundTrip, WideTablesExportByteForByteAndInOwnFormMeanTheSame)
{
    // One column leaves the short row without cells, seven go through the four alignments more
    // than once, and 2500 make the rows very long.
    for (const int columns : { 1, 7, 2500 }) {
        SCOPED_TRACE(columns);
        const QString markdown = wideTable(columns);
        EXPECT_TRUE(untouchedRoundTrip(markdown) == markdown);
        EXPECT_EQ(normalizedHtml(cmarkHtml(ownFormRoundTrip(markdown))).toStdString(),
            normalizedHtml(cmarkHtml(markdown)).toStdString());
    }
}

// Examples whose meaning the exporter's own form cannot keep, each with its reason.
const std::map<QString, const char*>& ownFormLimits()
{
    // The map holds bare pointers to these reasons, which is sound because string literals live as
    // long as the program.
    static const char* const nested
        = "a style is one flag per character: emphasis nested in the same emphasis is one span";
    static const char* const linkInStyle
        = "styles are written per link: a span around a link closes before it and reopens inside";
    static const char* const definitionBrackets
        = "plain brackets are escaped only beside link syntax, so \\[foo] meets the document's "
          "definition of foo";
    // The keys are the names gfmExamples gives its examples. An entry has to go as soon as its
    // example renders alike, because the test below fails on a listed example that no longer
    // differs.
    static const std::map<QString, const char*> limits {
        { QStringLiteral("gfm-118"),
            "the model keeps no soft line breaks: written as spaces, which a raw <pre> shows" },
        { QStringLiteral("gfm-301"),
            "a quote followed by another block in a tight item needs a blank line, so the list "
            "turns loose" },
        { QStringLiteral("gfm-336"),
            "white space at a paragraph's start (here from &#9;) is never written" },
        { QStringLiteral("gfm-378"), nested },
        { QStringLiteral("gfm-382"), nested },
        { QStringLiteral("gfm-398"), nested },
        { QStringLiteral("gfm-416"), nested },
        { QStringLiteral("gfm-417"), nested },
        { QStringLiteral("gfm-418"), nested },
        { QStringLiteral("gfm-426"), nested },
        { QStringLiteral("gfm-427"), nested },
        { QStringLiteral("gfm-431"), nested },
        { QStringLiteral("gfm-434"), nested },
        { QStringLiteral("gfm-435"), nested },
        { QStringLiteral("gfm-436"), nested },
        { QStringLiteral("gfm-441"), nested },
        { QStringLiteral("gfm-470"), nested },
        { QStringLiteral("gfm-472"), nested },
        { QStringLiteral("gfm-473"), nested },
        { QStringLiteral("gfm-474"), nested },
        { QStringLiteral("gfm-475"), nested },
        { QStringLiteral("gfm-477"), nested },
        { QStringLiteral("gfm-413"), linkInStyle },
        { QStringLiteral("gfm-428"), linkInStyle },
        { QStringLiteral("gfm-442"), linkInStyle },
        { QStringLiteral("gfm-527"), linkInStyle },
        { QStringLiteral("gfm-541"), linkInStyle },
        { QStringLiteral("gfm-571"), definitionBrackets },
        { QStringLiteral("gfm-600"), definitionBrackets },
    };
    return limits;
}

TEST(RoundTrip, OwnFormRendersTheSameHtmlAsTheInput)
{
    int compared = 0;
    for (const Example& e : gfmExamples()) {
        SCOPED_TRACE(e.name.toStdString());
        const QString exported = ownFormRoundTrip(e.markdown);
        const QString expected = normalizedHtml(cmarkHtml(e.markdown));
        const QString actual = normalizedHtml(cmarkHtml(exported));
        // Both calls return the same static map, so the iterator may be compared with the end
        // taken from the second call.
        const auto limit = ownFormLimits().find(e.name);
        if (limit != ownFormLimits().end()) {
            // This check is turned round on purpose: once the exporter keeps the meaning of a
            // listed example, the test fails and prints the reason, so the list cannot go stale.
            // Listed examples are not counted in compared.
            EXPECT_NE(actual, expected) << "now kept: " << limit->second;
            continue;
        }
        ++compared;
        EXPECT_EQ(actual.toStdString(), expected.toStdString())
            << "input:\n"
            << printable(e.markdown) << "\nexported:\n"
            << printable(exported);
    }
    RecordProperty("compared", compared);
}

} // namespace
} // namespace wendroft
