// Every block re-rendered in the exporter's own form reads as the original: cmark-gfm's HTML of
// both, reduced to what a reader sees, is the same.
#include "CmarkHtml.h"
#include "ExportTestSupport.h"
#include "ImportTestSupport.h"
#include "ReaderView.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace wendroft {
namespace {

using namespace test;
using namespace Qt::StringLiterals;

// Block tags become lines of their own, and text stands in runs, with its styles or link target in
// brackets where it has them.
struct ReaderCase
{
    const char* name;
    const char16_t* html;
    QStringList lines;
};

TEST(ReaderView, ReducesHtmlToWhatAReaderSees)
{
    const ReaderCase cases[] = {
        { "WhiteSpaceRunsAreOneSpace", u"<p>  a \n\t b  </p>\n",
            { u"<p>"_s, u"text: a b"_s, u"</p>"_s } },
        { "PreKeepsItsWhiteSpace", u"<pre><code class=\"language-c\">a  b\n</code></pre>",
            { u"<pre>"_s, u"text [code]: a  b\n"_s, u"</pre>"_s } },
        { "InlineNestingOrderDoesNotCount",
            u"<p><em><strong>a</strong></em> <strong><em>b</em></strong></p>",
            { u"<p>"_s, u"text [em+strong]: a b"_s, u"</p>"_s } },
        { "SpaceBetweenStylesTakesWhatBothShare", u"<p><em>a</em> <em><strong>b</strong></em></p>",
            { u"<p>"_s, u"text [em]: a "_s, u"text [em+strong]: b"_s, u"</p>"_s } },
        { "RawBoldAndItalicAreStrongAndEmphasis", u"<p><b>a</b><i>b</i><s>c</s></p>",
            { u"<p>"_s, u"text [strong]: a"_s, u"text [em]: b"_s, u"text [del]: c"_s, u"</p>"_s } },
        { "LinksKeepTheirTarget", u"<p><a href=\"u\" title=\"t\">a&amp;b</a></p>",
            { u"<p>"_s, u"text [ -> u]: a&b"_s, u"</p>"_s } },
        { "BlockAttributesShow", u"<ol start=\"3\">\n<li>a</li>\n</ol>",
            { u"<ol start=\"3\">"_s, u"<li>"_s, u"text: a"_s, u"</li>"_s, u"</ol>"_s } },
        { "CalloutMarkerAloneJoinsTheParagraph",
            u"<blockquote>\n<p>[!NOTE]</p>\n<p>text</p>\n</blockquote>",
            { u"<blockquote>"_s, u"callout NOTE"_s, u"<p>"_s, u"text: text"_s, u"</p>"_s,
                u"</blockquote>"_s } },
        { "CalloutMarkerOpeningTheParagraph", u"<blockquote>\n<p>[!NOTE]\ntext</p>\n</blockquote>",
            { u"<blockquote>"_s, u"callout NOTE"_s, u"<p>"_s, u"text: text"_s, u"</p>"_s,
                u"</blockquote>"_s } },
        { "EmptyParagraphsAreInvisible", u"<p></p><p><a href=\"u\"></a></p>", {} },
        { "CommentsAreInvisible", u"<p>a<!-- b -->c</p>", { u"<p>"_s, u"text: ac"_s, u"</p>"_s } },
        { "UnclosedTagEndsWithItsBlock", u"<p><b>a</p><p>b</p>",
            { u"<p>"_s, u"text [strong]: a"_s, u"</p>"_s, u"<p>"_s, u"text: b"_s, u"</p>"_s } },
        { "WhiteSpaceOpeningALineShowsNothing", u"<p>a<br>\n  b</p>",
            { u"<p>"_s, u"text: a"_s, u"<br>"_s, u"text: b"_s, u"</p>"_s } },
        { "LineFeedBetweenWideCharactersShowsNothing", u"<p>中文\n继续 and\nmore</p>",
            { u"<p>"_s, u"text: 中文继续 and more"_s, u"</p>"_s } },
        { "CalloutMarkerAloneInItsQuote", u"<blockquote>\n<p>[!caution]</p>\n</blockquote>",
            { u"<blockquote>"_s, u"callout CAUTION"_s, u"</blockquote>"_s } },
        { "DoubleEqualsMarkText", u"<p>==a b== <mark>c</mark> a==b == c ==</p>",
            { u"<p>"_s, u"text [mark]: a b c"_s, u"text:  a==b == c =="_s, u"</p>"_s } },
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readerView(QString::fromUtf16(c.html)).join(u'\n').toStdString(),
            c.lines.join(u'\n').toStdString());
    }
}

// What a reader sees of a text, one line each.
QString seen(const QString& markdown)
{
    return readerView(cmarkHtml(markdown)).join(u'\n');
}

// Makes line ends and tabs visible in failure messages. A line feed becomes a backslash and "n"
// followed by a real line feed, so the message keeps the text's own lines.
std::string printable(const QString& text)
{
    QString out = text;
    out.replace(u'\n', u"\\n\n"_s).replace(u'\t', u"\\t"_s);
    return out.toStdString();
}

// Examples whose meaning the exporter's own form cannot keep, each with its reason.
const std::map<QString, const char*>& meaningLimits()
{
    // In ordinary text the reader view folds a line feed and a space into the same single space.
    // Inside a pre element it keeps both as they are, so the swap shows there.
    static const char* const softBreaks
        = "the model keeps no soft line breaks: written as spaces, which a raw <pre> shows";
    // A loose list puts its items' text in paragraph tags, and those tags are lines of the view.
    static const char* const quoteInTightItem
        = "a quote followed by another block in a tight item needs a blank line, so the list "
          "turns loose";
    // The escape in the source keeps [foo] plain. Written without it, the brackets become a link,
    // and the view shows a target where there was none.
    static const char* const definitionBrackets
        = "plain brackets are escaped only beside link syntax, so \\[foo] meets the document's "
          "definition of foo";
    // Keys are compared with the whole of Example::name, so they must follow the numbering of the
    // example sets. A key that matches no example does nothing.
    static const std::map<QString, const char*> limits {
        { u"gfm-118"_s, softBreaks },
        { u"commonmark-148"_s, softBreaks },
        { u"gfm-301"_s, quoteInTightItem },
        { u"commonmark-321"_s, quoteInTightItem },
        { u"gfm-571"_s, definitionBrackets },
        { u"gfm-600"_s, definitionBrackets },
        { u"commonmark-563"_s, definitionBrackets },
        { u"commonmark-592"_s, definitionBrackets },
    };
    return limits;
}

// Compares the view of each source with the view of its rewritten form. The checks are EXPECT
// ones, so one differing example does not hide those after it.
void expectSameMeaning(const std::vector<Example>& examples)
{
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name.toStdString());
        const QString exported = ownFormRoundTrip(e.markdown);
        const QString expected = seen(e.markdown);
        const QString actual = seen(exported);
        const auto limit = meaningLimits().find(e.name);
        if (limit != meaningLimits().end()) {
            // A listed example must still differ. Once the exporter keeps its meaning this fails
            // and prints the old reason, the sign to take the entry out of meaningLimits().
            EXPECT_NE(actual, expected) << "now kept: " << limit->second;
            continue;
        }
        EXPECT_EQ(actual.toStdString(), expected.toStdString())
            << "input:\n"
            << printable(e.markdown) << "\nexported:\n"
            << printable(exported);
    }
}

TEST(Meaning, QuotedBlocksKeepTheirShapeWhenRewritten)
{
    // The blank quote line between "- a" and "- b" makes that list loose and has to survive, while
    // the one after a tight list must not loosen it. Definitions show through their links: "text
    // [foo]" gives the run "text [ -> /url]: foo" only while the definition is found.
    const Example cases[] = {
        { u"DefinitionEndingAQuote"_s, u"> text [foo]\n>\n> [foo]: /url\n"_s },
        { u"DefinitionEndingANestedQuote"_s, u"> > text [foo]\n> >\n> > [foo]: /url\n"_s },
        { u"DefinitionEndingACallout"_s, u"> [!NOTE]\n> text [foo]\n>\n> [foo]: /url\n"_s },
        { u"LooseListInAQuote"_s, u"> - a\n>\n> - b\n"_s },
        { u"LooseListInANestedQuote"_s, u"> > 1. a\n> >\n> > 2. b\n"_s },
        { u"TightListInAQuoteAboveABlankLine"_s, u"> - a\n> - b\n>\n> c\n"_s },
    };
    expectSameMeaning({ std::begin(cases), std::end(cases) });
}

TEST(Meaning, CodeAndTightItemsKeepTheirShapeWhenRewritten)
{
    // An empty code block has no text between its pre lines, while one holding an empty line has a
    // run of one line feed, so the view tells them apart. A change from "-" to "*" starts a new
    // list, so merging the two would lose a pair of list tags. The view skips HTML comments, so
    // that case checks only the shape around the comment.
    const Example cases[] = {
        { u"EmptyCodeBlock"_s, u"```\n```\n"_s },
        { u"CodeBlockOfOneEmptyLine"_s, u"```\n\n```\n"_s },
        { u"CodeBelowAListInATightItem"_s,
            u"1. a\n   * b\n   ```\n   x\n   ```\n   * c\n2. d\n"_s },
        { u"QuoteBelowAListInATightItem"_s, u"- a\n  - b\n  > q\n- c\n"_s },
        { u"ListsOfTwoMarkersInATightItem"_s, u"* a\n  - b\n  * c\n* d\n"_s },
        { u"CommentBetweenTextAndCodeInATightItem"_s,
            u"- a:\n  <!-- keep -->\n  ```js\n  x\n  ```\n- b\n"_s },
        { u"FootnoteDefinition"_s, u"Text[^1].\n\n[^1]: The note.\n"_s },
    };
    expectSameMeaning({ std::begin(cases), std::end(cases) });
}

TEST(Meaning, InlineHtmlLinksAndLineBreaksKeepTheirMeaningWhenRewritten)
{
    const Example cases[] = {
        { u"AnchorsAloneInAParagraph"_s,
            u"# Title\n\n<i id=\"old_anchor\"></i><i id=\"other\"></i>\n\nText.\n"_s },
        { u"UnbalancedSup"_s, u"Note<sup>1<sup> here.\n"_s },
        { u"EmptyBoldPair"_s, u"a<b></b>b\n"_s },
        { u"DollarsInALink"_s, u"See [$http service](https://x.org/service/$http).\n"_s },
        { u"KoreanLines"_s, u"\uc788\uc5b4\uc11c\n\uc774\ub7ec\ud55c \ub2e8\uc5b4\n"_s },
        { u"ChineseLines"_s, u"\u4e2d\u6587\n\u7ee7\u7eed\n"_s },
        { u"JapaneseLines"_s, u"\u65e5\u672c\u8a9e\u306e\n\u30c6\u30ad\u30b9\u30c8\n"_s },
    };
    expectSameMeaning({ std::begin(cases), std::end(cases) });
    // Inline HTML is written back exactly as it stood.
    for (const Example& e : cases) {
        // The view cannot tell whether empty inline tags survive: "a", an empty bold pair and "b"
        // read as "ab" with or without the pair. These cases are therefore compared with the
        // source itself. The East Asian ones are left out, as the model keeps no soft line breaks
        // to write back.
        if (e.name == u"AnchorsAloneInAParagraph" || e.name == u"UnbalancedSup"
            || e.name == u"EmptyBoldPair" || e.name == u"DollarsInALink") {
            SCOPED_TRACE(e.name.toStdString());
            EXPECT_EQ(ownFormRoundTrip(e.markdown).toStdString(), e.markdown.toStdString());
        }
    }
}

TEST(Meaning, GfmExamplesReadTheSameWhenEveryBlockIsRewritten)
{
    expectSameMeaning(gfmExamples());
}

TEST(Meaning, CommonMarkExamplesReadTheSameWhenEveryBlockIsRewritten)
{
    expectSameMeaning(commonMarkExamples());
}

// The suite reads the files up to 64 KiB, over four hundred of them; WENDROFT_ALL_REAL_FILES=1
// adds the long changelogs and API references, which take most of the time.
TEST(Meaning, RealFilesReadTheSameWhenEveryBlockIsRewritten)
{
    const bool all = qEnvironmentVariableIntValue("WENDROFT_ALL_REAL_FILES") == 1;
    std::vector<Example> files;
    for (const QString& path : realWorldMarkdownFiles()) {
        // A decoder remembers an error, so each file gets its own; a shared one would have the
        // files after a bad one skipped too.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QByteArray bytes = readFileBytes(path);
        // The decoding runs when the result is turned into a QString, so this has to happen before
        // hasError() is asked.
        const QString text = decoder(bytes);
        // The limit counts bytes, not characters, and includes 65536 itself. A file that is not
        // valid UTF-8 is left out whatever the setting.
        if (!decoder.hasError() && (all || bytes.size() <= 64 * 1024))
            files.push_back({ path, text });
    }
    files.push_back(
        { u"feature.md"_s, QString::fromUtf8(readFileBytes(exportDataPath(u"feature.md"_s))) });
    // ASSERT ends the test here, so a checkout without the real files fails with this hint instead
    // of passing on a handful.
    ASSERT_GE(files.size(), 200u) << "run tools/setup: web/node_modules holds the real-world files";
    expectSameMeaning(files);
}

// Calls the importer and exporter directly rather than ownFormRoundTrip(), because the import
// result is also needed to check that no line was lost.
TEST(Meaning, LongDocumentReadsTheSameWhenEveryBlockIsRewritten)
{
    const QString markdown = longDocument();
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    EXPECT_TRUE(importKeepsEveryLine(markdown, imported));
    const QString exported = MarkdownExporter().exportMarkdown(
        imported.content, imported.meta, Baseline(), allOrigins(imported.content));
    const QStringList expected = readerView(cmarkHtml(markdown));
    const QStringList actual = readerView(cmarkHtml(exported));
    // With both ends given, mismatch stops at the end of the shorter list, so the views are equal
    // only if both iterators reach their end. For a, b against a, b, c it stops at the first
    // list's end and at c.
    const auto [left, right]
        = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    // Only the first differing pair is printed, not the long document. An iterator at its end must
    // not be read, so an empty string is printed for it.
    EXPECT_TRUE(left == expected.end() && right == actual.end())
        << "first difference after " << (left - expected.begin()) << " of " << expected.size()
        << " lines: " << (left == expected.end() ? QString() : *left).toStdString() << " | "
        << (right == actual.end() ? QString() : *right).toStdString();
}

} // namespace
} // namespace wendroft
