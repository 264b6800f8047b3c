// Every block re-rendered in the exporter's own form reads as the original: cmark-gfm's HTML of
// both, reduced to what a reader sees, is the same.
#include "CmarkHtml.h"
#include "ExportTestSupport.h"
#include "ReaderView.h"

#include <gtest/gtest.h>

#include <map>

namespace wendroft {
namespace {

using namespace test;
using namespace Qt::StringLiterals;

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
        { "CommentsAreInvisible", u"<p>a<!-- b -->c</p>", { u"<p>"_s, u"text: ac"_s, u"</p>"_s } },
        { "UnclosedTagEndsWithItsBlock", u"<p><b>a</p><p>b</p>",
            { u"<p>"_s, u"text [strong]: a"_s, u"</p>"_s, u"<p>"_s, u"text: b"_s, u"</p>"_s } },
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

std::string printable(const QString& text)
{
    QString out = text;
    out.replace(u'\n', u"\\n\n"_s).replace(u'\t', u"\\t"_s);
    return out.toStdString();
}

// Examples whose meaning the exporter's own form cannot keep, each with its reason.
const std::map<QString, const char*>& meaningLimits()
{
    static const std::map<QString, const char*> limits {};
    return limits;
}

void expectSameMeaning(const std::vector<Example>& examples)
{
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name.toStdString());
        const QString exported = ownFormRoundTrip(e.markdown);
        const QString expected = seen(e.markdown);
        const QString actual = seen(exported);
        const auto limit = meaningLimits().find(e.name);
        if (limit != meaningLimits().end()) {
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

} // namespace
} // namespace wendroft
