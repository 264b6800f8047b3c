#include "Document/Export/HTMLExport.h"

#include "Appearance/Palette.h"
#include "Document/Export/ExportTestSupport.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/PatientRenderClock.h"
#include "Platform/Web/WebWaits.h"
#include "RenderHost/WebRenderPage.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Every request the reader's browser makes for the page, the page itself included.
class RequestLog final : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        requests << info.requestUrl();
    }
    QList<QUrl> requests;
};

// A page with each kind of rendering, plus raw HTML that tries to run a script and fetch a style
// sheet: the page's policy must stop both. The formula and the diagram ask for script links,
// which the render page's strict settings leave out.
const QString kDocument = uR"md(# Rendered

A formula $e^{i\pi} + 1 = 0$ inside a sentence, and a link $\href{javascript:alert(1)}{x}$.

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

```mermaid
graph TD
  A[Start] --> B[mermaid-1 stays a label]
  click A "javascript:alert(1)"
```

```drawio
<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/><mxCell id="a" value="Box" style="rounded=1;" vertex="1" parent="1"><mxGeometry x="20" y="20" width="120" height="60" as="geometry"/></mxCell></root></mxGraphModel>
```

<script>document.title = "script ran";</script>
<link rel="stylesheet" href="https://example.com/theme.css">
)md"_s;

// The scheme the reader prefers comes from the engine's flags, fixed per process: the test runs
// once as it is (light) and once more with a dark preference (see CMakeLists.txt).
bool readerPrefersDark()
{
    return qEnvironmentVariable("WENDROFT_READER_SCHEME") == u"dark";
}

class HTMLExportPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_renderer = new DiagramRenderer(std::make_unique<WebRenderPageFactory>(),
            std::make_unique<testing::PatientRenderClock>());
    }
    static void TearDownTestSuite()
    {
        delete s_renderer;
        s_renderer = nullptr;
    }

    // The exported page opened in a browser page of its own, with its requests logged.
    void open(const QString& html)
    {
        const QString path = m_folder.filePath(u"page.html"_s);
        ASSERT_TRUE(testing::writeBytes(path, html.toUtf8()));
        m_profile.setUrlRequestInterceptor(&m_log);
        QSignalSpy loaded(&m_page, &QWebEnginePage::loadFinished);
        m_page.load(QUrl::fromLocalFile(path));
        ASSERT_TRUE(loaded.wait(testing::kWebWaitMs));
        ASSERT_TRUE(loaded.first().first().toBool());
    }
    QVariant evaluate(const QString& script)
    {
        QVariant result;
        bool done = false;
        m_page.runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, testing::kWebWaitMs));
        return result;
    }

    static DiagramRenderer* s_renderer;
    QTemporaryDir m_folder;
    RequestLog m_log;
    QWebEngineProfile m_profile;
    QWebEnginePage m_page { &m_profile };
};

DiagramRenderer* HTMLExportPage::s_renderer = nullptr;

TEST_F(HTMLExportPage, ShowsDiagramsAndFormulasWithoutAnyRequestAndFollowsTheReadersScheme)
{
    const auto page = QCoro::waitFor(
        HTMLExport::document(kDocument, u"Rendered"_s, std::nullopt, nullptr, s_renderer));
    ASSERT_TRUE(page.has_value()) << page.error().toString().toStdString();
    EXPECT_TRUE(page->contains(u"mermaid-1 stays a label"_s));
    EXPECT_FALSE(page->contains(u"href=\"javascript:"_s));
    EXPECT_FALSE(page->contains(u"onclick"_s, Qt::CaseInsensitive));
    open(*page);

    const bool dark = readerPrefersDark();
    EXPECT_EQ(evaluate(u"matchMedia('(prefers-color-scheme: dark)').matches"_s).toBool(), dark);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('figure.diagram').length"_s).toInt(), 2);
    EXPECT_EQ(evaluate(u"document.querySelectorAll('figure.diagram svg').length"_s).toInt(), 4);
    // No two SVGs of the page share an identifier.
    EXPECT_TRUE(evaluate(
        u"(() => { const ids = [...document.querySelectorAll('svg [id], svg[id]')]"
        ".map(e => e.id); return ids.length > 0 && new Set(ids).size === ids.length; })()"_s)
                    .toBool());
    EXPECT_EQ(evaluate(u"document.querySelectorAll('.katex').length"_s).toInt(), 3);
    // The rendering for the reader's scheme shows, the other one does not.
    const QString shown = dark ? u"d-dark"_s : u"d-light"_s;
    const QString hidden = dark ? u"d-light"_s : u"d-dark"_s;
    EXPECT_EQ(evaluate(u"getComputedStyle(document.querySelector('.%1')).display"_s.arg(shown))
                  .toString(),
        u"block"_s);
    EXPECT_EQ(evaluate(u"getComputedStyle(document.querySelector('.%1')).display"_s.arg(hidden))
                  .toString(),
        u"none"_s);
    const QColor canvas = Palette::canvas()->resolved(dark);
    EXPECT_EQ(evaluate(u"getComputedStyle(document.body).backgroundColor"_s).toString(),
        u"rgb(%1, %2, %3)"_s.arg(canvas.red()).arg(canvas.green()).arg(canvas.blue()));
    const QColor text = Palette::textPrimary()->resolved(dark);
    EXPECT_EQ(evaluate(u"getComputedStyle(document.body).color"_s).toString(),
        u"rgb(%1, %2, %3)"_s.arg(text.red()).arg(text.green()).arg(text.blue()));
    // KaTeX's fonts came with the page.
    EXPECT_TRUE(
        evaluate(u"[...document.fonts].some(f => f.family.includes('KaTeX_Main'))"_s).toBool());

    EXPECT_EQ(evaluate(u"document.title"_s).toString(), u"Rendered"_s);
    QStringList requested;
    for (const QUrl& url : m_log.requests) {
        if (url != m_page.url())
            requested << url.toString().left(120);
    }
    EXPECT_TRUE(requested.isEmpty()) << requested.join(u'\n').toStdString();
}

TEST_F(HTMLExportPage, DiagramTheRendererRefusesEndsTheExportWithItsMessage)
{
    const auto page = QCoro::waitFor(HTMLExport::document(
        u"```mermaid\nthis is no diagram\n```\n"_s, u"T"_s, std::nullopt, nullptr, s_renderer));
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, DocumentExportError::Code::Diagram);
    EXPECT_FALSE(page.error().toString().isEmpty());
}

} // namespace
} // namespace wendroft
