#include "Document/Export/HTMLWriter.h"

#include "BlockModel/ImageAttachment.h"
#include "Markdown/MarkdownImporter.h"
#include "Markdown/ModelBuilder.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Compared as UTF-8 so that a failure prints both texts.
#define EXPECT_TEXT_EQ(actual, expected)                                                           \
    EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

// The diagrams and formulas a body handed to its embed function, in order.
struct Embedded
{
    DiagramKind kind;
    QString source;
};

// Stands in for the export's placeholders: a marker with the diagram's position.
HTMLWriter::DiagramEmbed recordingEmbed(std::vector<Embedded>& embedded)
{
    return [&embedded](DiagramKind kind, const QString& source) -> std::optional<QString> {
        embedded.push_back({ kind, source });
        return u"DIAGRAM-"_s + QString::number(embedded.size() - 1) + u"-DIAGRAM"_s;
    };
}

// Imports Markdown and writes its body; images keep the address written in the Markdown.
QString bodyOf(const QString& markdown, HTMLWriter::DiagramEmbed diagram = {})
{
    MarkdownImporter importer;
    const MarkdownImporter::Result imported = importer.importDocument(markdown);
    const Renderer renderer(imported.content);
    HTMLWriter writer(
        renderer, [](const ImageAttachment& image) { return image.source(); }, std::move(diagram));
    return writer.body();
}

QString dataFile(const QString& path)
{
    return QDir(qEnvironmentVariable("WENDROFT_TEST_DATA")).filePath(path);
}

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// html5lib's strict parser (Debian's python3-html5lib) over a body: its complaint, or empty when
// the body parses without a single error.
QString html5Complaint(const QString& body)
{
    static const QString script = uR"(import sys, html5lib
try:
    html5lib.HTMLParser(strict=True).parseFragment(sys.stdin.buffer.read().decode("utf-8"))
except Exception as error:
    print(type(error).__name__, error)
    sys.exit(1)
)"_s;
    QProcess python;
    python.start(u"/usr/bin/python3"_s, { u"-c"_s, script });
    if (!python.waitForStarted())
        return u"python3 did not start"_s;
    python.write(body.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(60'000))
        return u"the parser did not finish"_s;
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    return {};
}

TEST(HTMLWriter, FeatureFixtureWritesTheGoldenBody)
{
    std::vector<Embedded> embedded;
    const QString body
        = bodyOf(readFile(dataFile(u"Markdown/feature.md"_s)), recordingEmbed(embedded));
    const QString golden = readFile(dataFile(u"Document/Export/HTMLWriter/feature.html"_s));
    if (body != golden) {
        QFile actual(QDir::temp().filePath(u"feature.actual.html"_s));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(body.toUtf8());
        ADD_FAILURE() << "body differs from the golden file; written to "
                      << actual.fileName().toStdString();
    }
    ASSERT_EQ(embedded.size(), 3u);
    EXPECT_EQ(embedded[0].kind, DiagramKind::InlineMath);
    EXPECT_TEXT_EQ(embedded[0].source, u"\\pi r^2"_s);
    EXPECT_EQ(embedded[1].kind, DiagramKind::Math);
    EXPECT_TEXT_EQ(embedded[1].source, u"E = mc^2"_s);
    EXPECT_EQ(embedded[2].kind, DiagramKind::Mermaid);
    EXPECT_TEXT_EQ(embedded[2].source, u"graph TD\n  A --> B"_s);
}

TEST(HTMLWriter, BodiesParseAsWellFormedHtml)
{
    struct Case
    {
        const char* name;
        QString markdown;
    };
    const Case cases[] = {
        { "Feature", readFile(dataFile(u"Markdown/feature.md"_s)) },
        { "Footnotes", u"A[^a] b[^b] a again[^a].\n\n[^a]: First[^b].\n[^b]: Second.\n"_s },
        { "NestedLists", u"- a\n  1. b\n     - [x] c\n\n     more\n- d\n"_s },
        { "Quotes", u"> q\n> > [!WARNING]\n> > - in callout\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.markdown.isEmpty());
        const QString body = bodyOf(c.markdown);
        EXPECT_TEXT_EQ(html5Complaint(body), QString()) << body.toStdString();
    }
}

TEST(HTMLWriter, WellFormednessCheckCatchesAMisnestedBody)
{
    EXPECT_NE(html5Complaint(u"<p><em>x</p></em>\n"_s), QString());
}

TEST(HTMLWriter, SafeUrlDropsScriptAndNonImageDataAddresses)
{
    using enum HTMLWriter::DataImages;
    struct Case
    {
        const char* name;
        QString url;
        HTMLWriter::DataImages dataImages;
        QString expected;
    };
    const QString pngData = u"data:image/png;base64,iVBORw0KGgo="_s;
    const Case cases[] = {
        { "Web", u"https://example.com/a?b=c#d"_s, Refused, u"https://example.com/a?b=c#d"_s },
        { "Relative", u"images/Cat Pic.png"_s, Allowed, u"images/Cat Pic.png"_s },
        { "Fragment", u"#intro"_s, Refused, u"#intro"_s },
        { "SchemeLaterInPath", u"https://x.org/javascript:alert(1)"_s, Refused,
            u"https://x.org/javascript:alert(1)"_s },
        { "JavaScript", u"javascript:alert(1)"_s, Refused, QString() },
        { "MixedCase", u"JaVaScRiPt:alert(1)"_s, Refused, QString() },
        { "TabInScheme", u"java\tscript:alert(1)"_s, Refused, QString() },
        { "NewlineInScheme", u"java\nscript:alert(1)"_s, Refused, QString() },
        { "LeadingSpaceAndControl", u" \x01javascript:alert(1)"_s, Refused, QString() },
        { "ZeroWidthInScheme", u"java\u200Bscript:alert(1)"_s, Refused, QString() },
        { "ScriptImage", u"javascript:alert(1)"_s, Allowed, QString() },
        { "VbScript", u"VBScript:MsgBox(1)"_s, Refused, QString() },
        { "DataImageLink", pngData, Refused, QString() },
        { "DataImageImage", pngData, Allowed, pngData },
        { "DataImageUpperCase", u"DATA:Image/PNG;base64,AA=="_s, Allowed,
            u"DATA:Image/PNG;base64,AA=="_s },
        { "DataImageSpaceKeptAsWritten", u"data: image/png;base64,AA=="_s, Allowed,
            u"data: image/png;base64,AA=="_s },
        { "DataTextImage", u"data:text/html,<script>alert(1)</script>"_s, Allowed, QString() },
        { "DataTextLink", u"data:text/html,<script>alert(1)</script>"_s, Refused, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT_EQ(HTMLWriter::safeURL(c.url, c.dataImages), c.expected);
    }
}

TEST(HTMLWriter, UnsafeAddressesKeepTheirElementWithAnEmptyTarget)
{
    const QString body
        = bodyOf(u"[run](JavaScript:alert(1)) [img](data:image/png;base64,AA==) "
                 "![pic](data:image/png;base64,AA==) ![bad](data:text/plain,x \"T\")\n"_s);
    EXPECT_TEXT_EQ(body,
        u"<p><a href=\"\">run</a> <a href=\"\">img</a> "
        "<img src=\"data:image/png;base64,AA==\" alt=\"pic\"> "
        "<img src=\"\" alt=\"bad\" title=\"T\"></p>\n"_s);
}

TEST(HTMLWriter, HeadingIdsAreUniqueSlugs)
{
    const QString body
        = bodyOf(u"# Intro\n\n## Intro\n\n### Intro\n\n# !!!\n\n# ?!?\n\n# Hello, World!\n"_s);
    EXPECT_TEXT_EQ(body,
        u"<h1 id=\"intro\">Intro</h1>\n"
        "<h2 id=\"intro-1\">Intro</h2>\n"
        "<h3 id=\"intro-2\">Intro</h3>\n"
        "<h1 id=\"section\">!!!</h1>\n"
        "<h1 id=\"section-1\">?!?</h1>\n"
        "<h1 id=\"hello-world\">Hello, World!</h1>\n"_s);
}

TEST(HTMLWriter, TextIsEscapedAndRawHtmlWrittenVerbatim)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString body;
    };
    const Case cases[] = {
        { "EscapedTagText", u"a \\<b\\> & \"c\" 'd'\n"_s,
            u"<p>a &lt;b&gt; &amp; \"c\" 'd'</p>\n"_s },
        { "RawInlineHtml", u"a <span title=\"x\">b</span> <!-- c -->\n"_s,
            u"<p>a <span title=\"x\">b</span> <!-- c --></p>\n"_s },
        { "RawHtmlBlock", u"<div class=\"box\">\n  <b>raw</b>\n</div>\n"_s,
            u"<div class=\"box\">\n  <b>raw</b>\n</div>\n"_s },
        { "HardBreak", u"one\\\ntwo  \nthree\n"_s, u"<p>one<br>\ntwo<br>\nthree</p>\n"_s },
        { "NestedStyles", u"***`x`***\n"_s,
            u"<p><strong><em><code>x</code></em></strong></p>\n"_s },
        { "CodeSpanEscaped", u"`<b> & [^1]`\n"_s, u"<p><code>&lt;b&gt; &amp; [^1]</code></p>\n"_s },
        { "LinkWithTitle", u"[a *b*](https://x.org/?a=1&b=\"2\" \"Say \\\"hi\\\"\")\n"_s,
            u"<p><a href=\"https://x.org/?a=1&amp;b=&quot;2&quot;\" title=\"Say &quot;hi&quot;\">a "
            "<em>b</em></a></p>\n"_s },
        { "EmptyParagraphInQuote", u">\n"_s, u"<blockquote>\n</blockquote>\n"_s },
        { "Divider", u"a\n\n---\n"_s, u"<p>a</p>\n<hr>\n"_s },
        { "FrontMatterAndDefinitionsLeftOut", u"---\nx: 1\n---\n\n[r]: https://x.org\n"_s,
            QString() },
        { "OtherRawBlockEscaped", u"> a & b\n>\n> [x]: </u>\n> c\n"_s,
            u"<pre>&gt; a &amp; b\n&gt;\n&gt; [x]: &lt;/u&gt;\n&gt; c</pre>\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT_EQ(bodyOf(c.markdown), c.body);
    }
}

TEST(HTMLWriter, FootnotesAreNumberedByFirstReferenceWithBackLinks)
{
    const QString body = bodyOf(
        u"See[^b], then[^a] and[^b] again; \\[^a](x) is not.\n\n[^a]: Alpha.\n[^b]: Beta *b*.\n"
        "[^c]: Never used.\n"_s);
    EXPECT_TEXT_EQ(body,
        u"<p>See<sup class=\"fnref\"><a href=\"#fn-b\" id=\"fnref-1\">1</a></sup>, "
        "then<sup class=\"fnref\"><a href=\"#fn-a\" id=\"fnref-2\">2</a></sup> "
        "and<sup class=\"fnref\"><a href=\"#fn-b\" id=\"fnref-1-2\">1</a></sup> again; "
        "[^a](x) is not.</p>\n"
        "<section class=\"footnotes\">\n<hr>\n<ol>\n"
        "<li id=\"fn-b\"><p>Beta <em>b</em>. <a href=\"#fnref-1\" class=\"fnback\">\u21A9</a> "
        "<a href=\"#fnref-1-2\" class=\"fnback\">\u21A9<sup>2</sup></a></p></li>\n"
        "<li id=\"fn-a\"><p>Alpha. <a href=\"#fnref-2\" class=\"fnback\">\u21A9</a></p></li>\n"
        "</ol>\n</section>\n"_s);
}

TEST(HTMLWriter, FootnoteEdgeCases)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString body;
    };
    const Case cases[] = {
        { "UnreferencedDefinitionVanishes", u"Text.\n\n[^x]: Unused.\n"_s, u"<p>Text.</p>\n"_s },
        { "ReferenceWithoutDefinitionIsText", u"Text[^y].\n"_s, u"<p>Text[^y].</p>\n"_s },
        { "DefinitionInQuoteIsAParagraph", u"> [^q]:\n\nA[^q] B[^r].\n\n[^r]: R.\n"_s,
            u"<blockquote>\n<p>[^q]:</p>\n</blockquote>\n"
            "<p>A[^q] B<sup class=\"fnref\"><a href=\"#fn-r\" id=\"fnref-1\">1</a></sup>.</p>\n"
            "<section class=\"footnotes\">\n<hr>\n<ol>\n"
            "<li id=\"fn-r\"><p>R. <a href=\"#fnref-1\" class=\"fnback\">\u21A9</a></p></li>\n"
            "</ol>\n</section>\n"_s },
        { "SecondDefinitionIsAParagraphWithAReference", u"A[^d].\n\n[^d]: One.\n\n[^d]: Two.\n"_s,
            u"<p>A<sup class=\"fnref\"><a href=\"#fn-d\" id=\"fnref-1\">1</a></sup>.</p>\n"
            "<p><sup class=\"fnref\"><a href=\"#fn-d\" id=\"fnref-1-2\">1</a></sup>: Two.</p>\n"
            "<section class=\"footnotes\">\n<hr>\n<ol>\n"
            "<li id=\"fn-d\"><p>One. <a href=\"#fnref-1\" class=\"fnback\">\u21A9</a> "
            "<a href=\"#fnref-1-2\" class=\"fnback\">\u21A9<sup>2</sup></a></p></li>\n"
            "</ol>\n</section>\n"_s },
        { "ReferenceInsideFootnoteGetsTheNextNumber", u"A[^1].\n\n[^1]: See[^2].\n[^2]: Two.\n"_s,
            u"<p>A<sup class=\"fnref\"><a href=\"#fn-1\" id=\"fnref-1\">1</a></sup>.</p>\n"
            "<section class=\"footnotes\">\n<hr>\n<ol>\n"
            "<li id=\"fn-1\"><p>See<sup class=\"fnref\"><a href=\"#fn-2\" "
            "id=\"fnref-2\">2</a></sup>. "
            "<a href=\"#fnref-1\" class=\"fnback\">\u21A9</a></p></li>\n"
            "<li id=\"fn-2\"><p>Two. <a href=\"#fnref-2\" class=\"fnback\">\u21A9</a></p></li>\n"
            "</ol>\n</section>\n"_s },
        { "NoReferenceInLinkOrCode", u"[x[^z]](u) `[^z]`\n\n[^z]: Zed.\n"_s,
            u"<p><a href=\"u\">x[^z]</a> <code>[^z]</code></p>\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT_EQ(bodyOf(c.markdown), c.body);
    }
}

TEST(HTMLWriter, TablesCarryAlignmentAndFillMissingCells)
{
    const QString body = bodyOf(u"| A | B | C |\n|:--|:-:|--:|\n| 1 | *2* | 3 |\n| 4 |\n"_s);
    EXPECT_TEXT_EQ(body,
        u"<div class=\"table-wrap\">\n<table>\n<thead>\n"
        "<tr><th style=\"text-align:left\">A</th><th style=\"text-align:center\">B</th>"
        "<th style=\"text-align:right\">C</th></tr>\n</thead>\n<tbody>\n"
        "<tr><td style=\"text-align:left\">1</td><td style=\"text-align:center\"><em>2</em></td>"
        "<td style=\"text-align:right\">3</td></tr>\n"
        "<tr><td style=\"text-align:left\">4</td><td style=\"text-align:center\"></td>"
        "<td style=\"text-align:right\"></td></tr>\n"
        "</tbody>\n</table>\n</div>\n"_s);
    EXPECT_TEXT_EQ(bodyOf(u"| A |\n|---|\n"_s),
        u"<div class=\"table-wrap\">\n<table>\n<thead>\n<tr><th>A</th></tr>\n</thead>\n"
        "</table>\n</div>\n"_s);
}

TEST(HTMLWriter, ListsWriteStartsTasksAndLooseness)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString body;
    };
    const Case cases[] = {
        { "TightCheckedTask", u"- [x] text\n"_s,
            u"<ul>\n<li class=\"task done\"><input type=\"checkbox\" disabled checked> "
            "<span class=\"done\">text</span></li>\n</ul>\n"_s },
        { "LooseTasks", u"- [ ] open\n\n- [x] done\n"_s,
            u"<ul>\n<li class=\"task\"><input type=\"checkbox\" disabled> <p>open</p></li>\n"
            "<li class=\"task done\"><input type=\"checkbox\" disabled checked> "
            "<p class=\"done\">done</p></li>\n</ul>\n"_s },
        { "OrderedStart", u"3) three\n4) four\n"_s,
            u"<ol start=\"3\">\n<li>three</li>\n<li>four</li>\n</ol>\n"_s },
        { "OrderedFromOne", u"1. one\n"_s, u"<ol>\n<li>one</li>\n</ol>\n"_s },
        { "NestedTight", u"- a\n  - b\n"_s,
            u"<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul></li>\n</ul>\n"_s },
        { "MarkersSplitLists", u"- a\n* b\n"_s,
            u"<ul>\n<li>a</li>\n</ul>\n<ul>\n<li>b</li>\n</ul>\n"_s },
        { "EmptyItem", u"-\n- b\n"_s, u"<ul>\n<li></li>\n<li>b</li>\n</ul>\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TEXT_EQ(bodyOf(c.markdown), c.body);
    }
}

TEST(HTMLWriter, CodeBlocksCarryTheLanguageClassAndTokenSpans)
{
    EXPECT_TEXT_EQ(bodyOf(u"```bash title=x\necho \"<hi>\" # note\n```\n"_s),
        u"<pre><code class=\"language-bash\"><span class=\"tok-keyword\">echo</span> "
        "<span class=\"tok-string\">\"&lt;hi&gt;\"</span> "
        "<span class=\"tok-comment\"># note</span></code></pre>\n"_s);
    EXPECT_TEXT_EQ(bodyOf(u"```\na < b\n\n```\n"_s), u"<pre><code>a &lt; b\n</code></pre>\n"_s);
    EXPECT_TEXT_EQ(
        bodyOf(u"```\"x\n1\n```\n"_s), u"<pre><code class=\"language-&quot;x\">1</code></pre>\n"_s);
    EXPECT_TEXT_EQ(
        bodyOf(u"    indented <code>\n"_s), u"<pre><code>indented &lt;code&gt;</code></pre>\n"_s);
}

TEST(HTMLWriter, OverlappingTokensAreWrittenUnstyled)
{
    const QString code = u"abcdef<"_s;
    const QList<SyntaxToken> tokens = {
        { { 3, 2 }, TokenKind::Number }, // d e, after the keyword once sorted
        { { 0, 3 }, TokenKind::Keyword },
        { { 2, 2 }, TokenKind::String }, // starts inside the keyword: skipped
        { { 5, 1 }, TokenKind::Type }, // starts where the number ends
        { { 6, 5 }, TokenKind::Tag }, // reaches past the end: skipped
    };
    EXPECT_TEXT_EQ(HTMLWriter::markTokens(code, tokens),
        u"<span class=\"tok-keyword\">abc</span><span class=\"tok-number\">de</span>"
        "<span class=\"tok-type\">f</span>&lt;"_s);
    EXPECT_TEXT_EQ(HTMLWriter::highlighted(u"a<b"_s, std::nullopt), u"a&lt;b"_s);
}

TEST(HTMLWriter, DiagramsAndFormulasGoThroughTheEmbedFunction)
{
    const QString markdown = u"Inline $x<1$ here.\n\n```mermaid\nA --> B\n```\n\n$$\na<b\n$$\n\n"
                             "```mermaid\n```\n"_s;
    std::vector<Embedded> embedded;
    EXPECT_TEXT_EQ(bodyOf(markdown, recordingEmbed(embedded)),
        u"<p>Inline DIAGRAM-0-DIAGRAM here.</p>\nDIAGRAM-1-DIAGRAMDIAGRAM-2-DIAGRAM"
        "<pre><code class=\"language-mermaid\"></code></pre>\n"_s);
    ASSERT_EQ(embedded.size(), 3u);
    EXPECT_EQ(embedded[0].kind, DiagramKind::InlineMath);
    EXPECT_TEXT_EQ(embedded[0].source, u"x<1"_s);
    EXPECT_EQ(embedded[1].kind, DiagramKind::Mermaid);
    EXPECT_TEXT_EQ(embedded[1].source, u"A --> B"_s);
    EXPECT_EQ(embedded[2].kind, DiagramKind::Math);
    EXPECT_TEXT_EQ(embedded[2].source, u"a<b"_s);

    EXPECT_TEXT_EQ(bodyOf(markdown),
        u"<p>Inline <span class=\"math\">$x&lt;1$</span> here.</p>\n"
        "<pre><code class=\"language-mermaid\">A --&gt; B</code></pre>\n"
        "<pre class=\"math\">$$\na&lt;b\n$$</pre>\n"
        "<pre><code class=\"language-mermaid\"></code></pre>\n"_s);

    const auto refusing = [](DiagramKind, const QString&) { return std::optional<QString>(); };
    EXPECT_TEXT_EQ(bodyOf(u"$$ y $$\n"_s, refusing), u"<pre class=\"math\">$$ y $$</pre>\n"_s);
}

TEST(HTMLWriter, HandBuiltModelsClampHeadingsAndKeepBreaksApart)
{
    const QString hardBreak = QString(QChar(0x2028));
    test::ModelBuilder model;
    model.para(u"Zero"_s, test::block(Leaf::Heading { 0 }))
        .para(u"Nine"_s, test::block(Leaf::Heading { 9 }))
        .run(u"a"_s + hardBreak + u"<b>"_s, { { kInlineAttribute, int(InlineStyleFlag::Code) } })
        .run(u" c"_s + hardBreak + u"d "_s, { { kInlineAttribute, int(InlineStyleFlag::Bold) } })
        .run(u"<i>"_s + hardBreak + u"</i>"_s, { { kRawAttribute, 1 } })
        .end()
        .para(QString());
    const Renderer renderer(model.text());
    HTMLWriter writer(renderer, [](const ImageAttachment& image) { return image.source(); });
    EXPECT_TEXT_EQ(writer.body(),
        u"<h1 id=\"zero\">Zero</h1>\n<h6 id=\"nine\">Nine</h6>\n"
        "<p><code>a &lt;b&gt;</code><strong> c<br>\nd </strong><i>\n</i></p>\n"_s);
}

TEST(HTMLWriter, CalloutTitlesComeFromTheInterfaceLanguage)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.ini"_s));
    Localization::Setup setup;
    setup.defaults = &defaults;
    setup.preferredLanguages = QStringList { u"de"_s };
    Localization::setUpForTesting(setup);
    const QString german = bodyOf(u"> [!TIP]\n> Mind the *gap*.\n"_s);
    Localization::setUpForTesting({});
    EXPECT_TEXT_EQ(german,
        u"<div class=\"callout callout-tip\">\n<div class=\"callout-title\">Tipp</div>\n"
        "<p>Mind the <em>gap</em>.</p>\n</div>\n"_s);
}

} // namespace
} // namespace wendroft
