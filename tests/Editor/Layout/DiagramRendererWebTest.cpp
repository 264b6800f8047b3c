/*
 * Renders real formulas and diagrams in a web page and judges the images that come back. Most
 * tests go through one shared renderer by way of renderNow(), which turns the asynchronous answer
 * into a return value, and then measure the image: its size, how much ink it holds, where the ink
 * lies and how light it is. Two tests drive a page directly, after fetching the offline rules and
 * loading it, to see what it loads and what it may reach. The last pair runs this program again as
 * a child to check how it ends with a page open.
 */
#include "Editor/Layout/DiagramRenderer.h"

#include "Editor/Layout/PatientRenderClock.h"
#include "Editor/Layout/RenderClock.h"
#include "Editor/Layout/RenderPageProcess.h"
#include "Platform/Web/DrawioSchemeHandler.h"
#include "Platform/Web/OfflineGuard.h"
#include "Platform/Web/WebWaits.h"
#include "RenderHost/WebRenderPage.h"
#include "Support/GoldenPicture.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace wendroft {
namespace {

using Request = DiagramRenderer::Request;
using Output = DiagramRenderer::Output;
using Kind = DiagramRenderer::Kind;
using testing::PatientRenderClock;

constexpr char kFlowchart[]
    = "graph TD\n  A[Start] --> B{Choice}\n  B -->|yes| C[Done]\n  B -->|no| A\n";

// Two boxes joined by an arrow. At the width of 120 the drawing spans x from 20 to 340 and y from
// 20 to 80, the 320 by 60 behind the reference size of 321 by 61. The extra cell goes in last, so
// a percent sign in it is not taken for a place marker.
QString drawing(int width, const QString& extraCell = {})
{
    return QStringLiteral(R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>
<mxCell id="a" value="Left" style="rounded=1;whiteSpace=wrap;html=1;" vertex="1" parent="1">
  <mxGeometry x="20" y="20" width="%1" height="60" as="geometry"/></mxCell>
<mxCell id="b" value="Right" style="ellipse;whiteSpace=wrap;html=1;" vertex="1" parent="1">
  <mxGeometry x="220" y="20" width="120" height="60" as="geometry"/></mxCell>
<mxCell id="e" edge="1" parent="1" source="a" target="b" style="endArrow=classic;">
  <mxGeometry relative="1" as="geometry"/></mxCell>%2
</root></mxGraphModel>)")
        .arg(width)
        .arg(extraCell);
}

// Shares one renderer, and so one page start, among the renders of a test.
class DiagramRendererWeb : public ::testing::Test
{
protected:
    // Sharing the renderer shares its cache as well, so a request that an earlier test made may be
    // answered without a new render. Tests that need a page in a known state make their own.
    static void SetUpTestSuite()
    {
        s_renderer = new DiagramRenderer(
            std::make_unique<WebRenderPageFactory>(), std::make_unique<PatientRenderClock>());
    }
    static void TearDownTestSuite()
    {
        delete s_renderer;
        s_renderer = nullptr;
    }

    // Waits with qWaitFor, which runs the event loop; without that the page's answers would not
    // arrive. When time runs out the caller gets a failure instead of an empty optional, so its
    // check for success reports it.
    static Output renderNow(const Request& request)
    {
        // The answer may come after a time-out, so it lands in storage of its own.
        auto answer = std::make_shared<std::optional<Output>>();
        s_renderer->render(request, DiagramRenderer::Priority::Urgent, nullptr, QUuid::createUuid(),
            [answer](const Output& output) { *answer = output; });
        // A render has several phases, each bounded by the clock above.
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 3 * testing::kWebWaitMs))
            return Output::failure(QStringLiteral("no answer"));
        return **answer;
    }

    static DiagramRenderer* s_renderer;
};

DiagramRenderer* DiagramRendererWeb::s_renderer = nullptr;

// Pixels more than about a quarter opaque (64 of 255) count as ink, so the faint fringe of
// smoothed edges does not.
int inkedPixels(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(line[x]) > 64;
    }
    return count;
}

// The sum of the image's alpha: how much ink it holds.
qint64 inkAmount(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // 64 bits, because a 32-bit sum would overflow at about 8.4 million opaque pixels of 255 each.
    // Weighing pixels by alpha lets a smoothed edge count for the share it covers.
    qint64 amount = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            amount += qAlpha(line[x]);
    }
    return amount;
}

// Inked pixels on each edge of the image: top, right, bottom, left.
std::array<int, 4> inkOnEdges(const QImage& image)
{
    // Unlike in inkedPixels(), the faintest trace counts here, since even that puts ink on the
    // edge. A corner pixel counts on both of its edges. An image without pixels gives four zeros,
    // so the caller checks for success first.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int right = argb.width() - 1;
    const int bottom = argb.height() - 1;
    std::array<int, 4> edges {};
    for (int x = 0; x <= right; ++x) {
        edges[0] += qAlpha(argb.pixel(x, 0)) > 0;
        edges[2] += qAlpha(argb.pixel(x, bottom)) > 0;
    }
    for (int y = 0; y <= bottom; ++y) {
        edges[1] += qAlpha(argb.pixel(right, y)) > 0;
        edges[3] += qAlpha(argb.pixel(0, y)) > 0;
    }
    return edges;
}

// The pixels of the image that are drawn nearly opaque, as grey levels.
std::vector<int> opaqueGreys(const QImage& image)
{
    // Transparent pixels would read as grey 0 and pass for black ink, so they have to be left out,
    // and half-covered edges with them. The format matters too: its colours are not multiplied by
    // alpha, so the grey is the ink's own.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<int> greys;
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            if (qAlpha(pixel) > 240)
                greys.push_back(qGray(pixel));
        }
    }
    return greys;
}

// A draw.io drawing in the colours people give their boxes, with plain black lines and labels.
QString colouredDrawing()
{
    // Two tests share this drawing. Moving the first box can break the one that samples a fixed
    // point inside it, and a visible change needs new golden pictures.
    return QStringLiteral(R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>
<mxCell id="a" value="Request" style="rounded=1;whiteSpace=wrap;html=1;fillColor=#dae8fc;strokeColor=#6c8ebf;" vertex="1" parent="1">
  <mxGeometry x="20" y="20" width="120" height="50" as="geometry"/></mxCell>
<mxCell id="b" value="Valid?" style="rhombus;whiteSpace=wrap;html=1;fillColor=#fff2cc;strokeColor=#d6b656;" vertex="1" parent="1">
  <mxGeometry x="200" y="10" width="100" height="70" as="geometry"/></mxCell>
<mxCell id="c" value="Reject" style="whiteSpace=wrap;html=1;fillColor=#f8cecc;strokeColor=#b85450;" vertex="1" parent="1">
  <mxGeometry x="190" y="130" width="120" height="40" as="geometry"/></mxCell>
<mxCell id="d" value="Plain box" style="whiteSpace=wrap;html=1;" vertex="1" parent="1">
  <mxGeometry x="20" y="130" width="120" height="40" as="geometry"/></mxCell>
<mxCell id="t" value="Label in Helvetica" style="text;html=1;align=left;" vertex="1" parent="1">
  <mxGeometry x="20" y="190" width="200" height="20" as="geometry"/></mxCell>
<mxCell id="e" edge="1" parent="1" source="a" target="b" style="endArrow=classic;"><mxGeometry relative="1" as="geometry"/></mxCell>
<mxCell id="f" value="no" edge="1" parent="1" source="b" target="c" style="endArrow=classic;strokeColor=#b85450;"><mxGeometry relative="1" as="geometry"/></mxCell>
<mxCell id="g" edge="1" parent="1" source="c" target="d" style="endArrow=classic;dashed=1;"><mxGeometry relative="1" as="geometry"/></mxCell>
</root></mxGraphModel>)");
}

// One label in the given font family, as an HTML label or as SVG text.
QString labelDrawing(const QString& family, bool html)
{
    return QStringLiteral(R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>
<mxCell id="a" value="Hamburgefonstiv 0123" style="text;html=%2;fontFamily=%1;fontSize=16;" vertex="1" parent="1">
  <mxGeometry x="0" y="0" width="220" height="30" as="geometry"/></mxCell>
</root></mxGraphModel>)")
        .arg(family)
        .arg(html ? 1 : 0);
}

TEST_F(DiagramRendererWeb, FormulasAndDiagramsRenderToImagesOfTheReferenceSize)
{
    // Reference sizes measured on this stack (Chromium 102, KaTeX's own fonts, Liberation Sans
    // and DejaVu for the diagrams' text). Sizes may move by 10 %, baselines by 2 points: fonts
    // differ by machine.
    struct Case
    {
        const char* name;
        Request request;
        QSizeF size;
        qreal baseline;
    };
    const Case cases[] = {
        { "InlineFormula", Request(Kind::math(false), QStringLiteral("x^2 + y^2 = z^2"), false, 16),
            { 105.8, 26.2 }, 18 },
        { "DisplayFormula",
            Request(Kind::math(true), QStringLiteral("\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}"), true,
                16),
            { 142.0, 58.7 }, 33.0 },
        { "MermaidFlowchart", Request(Kind::mermaid(), QString::fromUtf8(kFlowchart), false, 0),
            { 125, 381 }, 0 },
        { "DrawioDrawing", Request(Kind::drawio(), drawing(120), false, 0), { 321, 61 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output output = renderNow(c.request);
        // The text after << is evaluated only when the assertion fails, so the empty error of a
        // success is not read.
        ASSERT_TRUE(output.isSuccess()) << output.error->toStdString();
        EXPECT_NEAR(output.size.width(), c.size.width(), c.size.width() * 0.1);
        EXPECT_NEAR(output.size.height(), c.size.height(), c.size.height() * 0.1);
        EXPECT_NEAR(output.baseline, c.baseline, 2);
        EXPECT_NEAR(output.image.deviceIndependentSize().width(), output.size.width(), 1);
        EXPECT_NEAR(output.image.deviceIndependentSize().height(), output.size.height(), 1);
        EXPECT_GT(inkedPixels(output.image), 50); // something was drawn
        ASSERT_TRUE(output.markup);
    }
}

TEST_F(DiagramRendererWeb, BrokenAndOversizedSourcesComeBackAsErrors)
{
    const Output syntax
        = renderNow(Request(Kind::mermaid(), QStringLiteral("graph TD\n  A -->"), false, 0));
    ASSERT_TRUE(syntax.error);
    EXPECT_TRUE(syntax.error->contains(QStringLiteral("Parse error")))
        << syntax.error->toStdString();
    EXPECT_TRUE(syntax.image.isNull());

    const Output formula
        = renderNow(Request(Kind::math(false), QStringLiteral("\\frac{1}{"), false, 16));
    ASSERT_TRUE(formula.error);
    EXPECT_TRUE(formula.error->contains(QStringLiteral("KaTeX parse error")))
        << formula.error->toStdString();

    // Fails by its width of 13,000, which is over the 12,000 limit for the right edge; its area,
    // at 60 high, is far below the area limit.
    const Output oversized = renderNow(Request(Kind::drawio(), drawing(13000), false, 0));
    EXPECT_EQ(oversized.error, L(QStringLiteral("diagram.error.size")));

    // The page is still good for the next render.
    EXPECT_TRUE(renderNow(Request(Kind::math(false), QStringLiteral("a"), false, 16)).isSuccess());
}

TEST_F(DiagramRendererWeb, FormulaImagesHoldAllTheirInk)
{
    // Glyphs such as a fraction's denominator reach below the formula's layout box. Each formula
    // is drawn once as it stands and once followed by a strut too tall and deep to cut anything
    // off: both must hold the same ink, and none of it may touch the image's edges. (KaTeX's
    // drawn parts, root signs for one, vary by a hair with where they fall on the pixel grid.)
    const char* const formulas[] = {
        "\\frac{a}{b}",
        "\\frac{1}{x^2 + y_k}",
        "\\int_0^1 f(x)\\,dx",
        "\\oint_{\\partial\\Omega} F \\cdot ds",
        "\\binom{n}{k}",
        "x_{i,j}^{2} + a_{n_k}",
        "\\begin{pmatrix} a & b \\\\ c & d \\\\ e & f \\\\ g & h \\end{pmatrix}",
        "\\sqrt{\\frac{y}{g}}",
        "f",
    };
    // It has no width, so it adds no ink: it reaches 3 em below the baseline and 5 em above, 8 em
    // in all, and makes the captured box that much taller.
    const QString strut = QStringLiteral("\\rule[-3em]{0pt}{8em}");
    for (const char* formula : formulas) {
        for (const bool display : { false, true }) {
            SCOPED_TRACE(std::string(formula) + (display ? " (display)" : " (inline)"));
            const QString source = QString::fromUtf8(formula);
            const Output plain = renderNow(Request(Kind::math(display), source, false, 16));
            const Output roomy = renderNow(Request(Kind::math(display), source + strut, false, 16));
            ASSERT_TRUE(plain.isSuccess()) << plain.error->toStdString();
            ASSERT_TRUE(roomy.isSuccess()) << roomy.error->toStdString();
            EXPECT_EQ(inkOnEdges(plain.image), (std::array<int, 4> {}));
            // Ink cut off the plain image lowers the ratio: losing 1 part in 500 gives 0.998,
            // outside the 0.001 allowed. The sums can be compared because both images are drawn at
            // the same font size.
            const double ratio = double(inkAmount(plain.image)) / double(inkAmount(roomy.image));
            EXPECT_NEAR(ratio, 1.0, 0.001);
        }
    }
}

TEST_F(DiagramRendererWeb, DrawioLabelsInHelveticaAndArialDrawInLiberationSans)
{
    // Liberation Sans has Helvetica's and Arial's metrics, and fontconfig maps both names to it.
    for (const bool html : { true, false }) {
        SCOPED_TRACE(html ? "HTML label" : "text label");
        const auto render = [&](const char* family) {
            const Output output = renderNow(
                Request(Kind::drawio(), labelDrawing(QString::fromUtf8(family), html), false, 0));
            EXPECT_TRUE(output.isSuccess()) << output.error.value_or(QString()).toStdString();
            return output.image.convertToFormat(QImage::Format_ARGB32);
        };
        const QImage liberation = render("Liberation Sans");
        // The control: if the family name were ignored and each label fell back to one font, the
        // two equalities below would still hold, but serif would then equal Liberation Sans as
        // well.
        const QImage serif = render("serif");
        EXPECT_EQ(render("Helvetica"), liberation);
        EXPECT_EQ(render("Arial"), liberation);
        EXPECT_NE(serif, liberation);
    }
}

TEST_F(DiagramRendererWeb, DarkDrawingsHaveLightLinesAndLabels)
{
    // A box with no fill and its label, and a line: black ink in the light appearance.
    const QString drawing
        = QStringLiteral(R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>
<mxCell id="a" value="Label" style="text;html=1;fontSize=20;" vertex="1" parent="1">
  <mxGeometry x="0" y="0" width="100" height="30" as="geometry"/></mxCell>
<mxCell id="e" edge="1" parent="1" style="endArrow=classic;strokeWidth=3;">
  <mxGeometry relative="1" as="geometry"><mxPoint x="0" y="50" as="sourcePoint"/><mxPoint x="100" y="50" as="targetPoint"/></mxGeometry></mxCell>
</root></mxGraphModel>)");
    const Output light = renderNow(Request(Kind::drawio(), drawing, false, 0));
    const Output dark = renderNow(Request(Kind::drawio(), drawing, true, 0));
    ASSERT_TRUE(light.isSuccess()) << light.error->toStdString();
    ASSERT_TRUE(dark.isSuccess()) << dark.error->toStdString();
    EXPECT_EQ(dark.size, light.size);
    const std::vector<int> lightInk = opaqueGreys(light.image);
    const std::vector<int> darkInk = opaqueGreys(dark.image);
    // The counts come first because max_element and min_element on an empty list give an end
    // iterator that must not be read.
    ASSERT_GT(lightInk.size(), 100u);
    ASSERT_GT(darkInk.size(), 100u);
    // The lightest of the light ink and the darkest of the dark ink: with every opaque pixel held
    // to the bound, one line or glyph left in the wrong colour fails.
    EXPECT_LT(*std::max_element(lightInk.begin(), lightInk.end()), 40);
    EXPECT_GT(*std::min_element(darkInk.begin(), darkInk.end()), 215);
}

TEST_F(DiagramRendererWeb, DarkDrawingsKeepTheirHuesAndDeepenPaleFills)
{
    const Output light = renderNow(Request(Kind::drawio(), colouredDrawing(), false, 0));
    const Output dark = renderNow(Request(Kind::drawio(), colouredDrawing(), true, 0));
    ASSERT_TRUE(light.isSuccess()) << light.error->toStdString();
    ASSERT_TRUE(dark.isSuccess()) << dark.error->toStdString();
    // Inside the pale blue "Request" box, left of its label.
    const QImage lightImage = light.image.convertToFormat(QImage::Format_ARGB32);
    const QImage darkImage = dark.image.convertToFormat(QImage::Format_ARGB32);
    // The drawing's top left corner is at about (20, 10), set by the first box's left side and the
    // rhombus's top. So (12, 25) in the image is near (32, 35) in the drawing, 12 points into the
    // box and 15 below its top. The factor turns points into pixels.
    const QPoint inside
        = QPointF(12 * light.image.devicePixelRatio(), 25 * light.image.devicePixelRatio())
              .toPoint();
    const QColor pale = lightImage.pixelColor(inside);
    const QColor deep = darkImage.pixelColor(inside);
    // The fill #dae8fc has a lightness near 0.92 and a hue near 0.60. The dark form must bring the
    // lightness below 0.2 and keep the hue within 0.03, about 11 degrees. A hue there is well away
    // from the point where the scale wraps round to 0, so a plain difference will do.
    EXPECT_GT(pale.lightnessF(), 0.8);
    EXPECT_LT(deep.lightnessF(), 0.2);
    EXPECT_NEAR(deep.hslHueF(), pale.hslHueF(), 0.03);
}

TEST_F(DiagramRendererWeb, ImagesMatchTheirGoldenPictures)
{
    struct Case
    {
        // Doubles as the picture's file name, so renaming a case makes the test look for another
        // file.
        const char* name;
        Request request;
    };
    const Case cases[] = {
        { "Formula",
            Request(Kind::math(true),
                QStringLiteral("\\int_0^\\infty \\frac{x^{2}}{e^{x} - 1}\\,dx = 2\\zeta(3) + "
                               "\\binom{n}{k}"),
                false, 16) },
        { "DrawioLight", Request(Kind::drawio(), colouredDrawing(), false, 0) },
        { "DrawioDark", Request(Kind::drawio(), colouredDrawing(), true, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Output output = renderNow(c.request);
        ASSERT_TRUE(output.isSuccess()) << output.error->toStdString();
        EXPECT_TRUE(test::matchesGoldenPicture(output.image,
            QStringLiteral("Editor/Layout/render/") + QString::fromUtf8(c.name)
                + QStringLiteral(".png")));
    }
}

OfflineRules* offlineRules()
{
    OfflineRules* rules = nullptr;
    OfflineGuard::list([&](OfflineRules* r) { rules = r; });
    // The list may be handed over on a later turn of the event loop. A null answer cannot be told
    // from none, so it uses up the whole wait and gives null as well.
    return QTest::qWaitFor([&] { return rules != nullptr; }, testing::kWebWaitMs) ? rules : nullptr;
}

bool loadRenderPage(WebRenderPage& page)
{
    bool loaded = false;
    // Connected before the load starts, so that the signal cannot be missed. A load that fails
    // leaves the flag false, and the caller learns of it when the wait runs out.
    QObject::connect(&page, &RenderPage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(WebAssets::previewURL());
    return QTest::qWaitFor([&] { return loaded; }, testing::kWebWaitMs);
}

RenderPage::ScriptResult callNow(
    WebRenderPage& page, const QString& script, const QVariantMap& arguments)
{
    // The result can itself hold an error, so the optional is what says whether the page has
    // answered. An error from the script and a missing answer both come back through the same
    // type, told apart by the text.
    std::optional<RenderPage::ScriptResult> result;
    page.callAsync(script, arguments, [&](RenderPage::ScriptResult r) { result = std::move(r); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, testing::kWebWaitMs))
        return std::unexpected(QStringLiteral("no answer"));
    return *result;
}

TEST(DiagramRenderPage, LoadsMermaidOnlyWhenTheFirstMermaidChartComes)
{
    OfflineRules* rules = offlineRules();
    ASSERT_TRUE(rules);
    // A page of its own, since one that has drawn a flowchart before would have Mermaid loaded
    // from the start.
    WebRenderPage page(rules, DiagramRenderer::kPageSize);
    ASSERT_TRUE(loadRenderPage(page));
    // The type is read after the formula and the drawing, so neither of those may have loaded
    // Mermaid, and again after the chart. The arguments' names become variables in the script,
    // which is how it sees drawing and flowchart.
    const RenderPage::ScriptResult result = callNow(page, QStringLiteral(R"(
const formula = await window.renderMath('x^2', false, 'rgba(0,0,0,1)', 16);
const drawn = await window.renderDrawio(drawing, false);
const before = typeof window.mermaid;
const chart = await window.renderMermaid(flowchart, false, 'rgba(0,0,0,1)', 16);
return {formula: !formula.error, drawn: !drawn.error, chart: !chart.error, before,
        after: typeof window.mermaid};)"),
        { { QStringLiteral("drawing"), drawing(120) },
            { QStringLiteral("flowchart"), QString::fromUtf8(kFlowchart) } });
    ASSERT_TRUE(result) << result.error().toStdString();
    const QVariantMap answer = result->toMap();
    EXPECT_TRUE(answer.value(QStringLiteral("formula")).toBool());
    EXPECT_TRUE(answer.value(QStringLiteral("drawn")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("before")).toString(), QStringLiteral("undefined"));
    EXPECT_TRUE(answer.value(QStringLiteral("chart")).toBool());
    EXPECT_EQ(answer.value(QStringLiteral("after")).toString(), QStringLiteral("object"));
}

// The render page with everything a document could try to reach outside the program.
TEST(DiagramRenderPage, ReachesNothingButTheProgramsOwnScheme)
{
    // A real listener on this machine. With nothing there, a refused connection would look just
    // like a blocked one; here a request that got out would be counted.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());

    OfflineRules* rules = offlineRules();
    ASSERT_TRUE(rules);
    QSet<QString> blockedSchemes;
    int blocked = 0;
    QObject::connect(rules, &OfflineRules::requestBlocked, [&](const QUrl& url) {
        ++blocked;
        blockedSchemes.insert(url.scheme());
    });

    WebRenderPage page(rules, DiagramRenderer::kPageSize);
    ASSERT_TRUE(loadRenderPage(page));

    // Seven attempts by different ways out. Each helper settles its promise on failure as on
    // success, so Promise.all waits for the whole set and one error does not end the script early.
    // The drawing comes last.
    const QString escape = QStringLiteral(R"(
const outcomes = {};
const settle = (name, how) => { outcomes[name] = how; };
const image = (name, url) => new Promise((done) => {
  const i = new Image(); i.onload = () => { settle(name, 'loaded'); done(); };
  i.onerror = () => { settle(name, 'error'); done(); }; i.src = url; });
const socket = (name, url) => new Promise((done) => {
  try { const w = new WebSocket(url); w.onopen = () => { settle(name, 'loaded'); done(); };
        w.onerror = () => { settle(name, 'error'); done(); }; }
  catch (e) { settle(name, 'error'); done(); } });
const xhr = (name, url) => new Promise((done) => {
  const r = new XMLHttpRequest(); r.onload = () => { settle(name, 'loaded'); done(); };
  r.onerror = () => { settle(name, 'error'); done(); };
  try { r.open('GET', url); r.send(); } catch (e) { settle(name, 'error'); done(); } });
await Promise.all([
  image('http', 'http://%1/a.png'), image('https', 'https://%1/b.png'),
  xhr('xhr', 'http://%1/c'), socket('ws', 'ws://%1/d'), socket('wss', 'wss://%1/e'),
  image('file', 'file:///etc/hostname'),
  fetch('http://%1/f').then(() => settle('fetch', 'loaded'), () => settle('fetch', 'error')),
]);
const drawn = await window.renderDrawio(drawing, false);
return {outcomes, drawn: !drawn.error};)")
                               .arg(address);
    const QString imageCell = QStringLiteral(
        R"(<mxCell id="i" value="" style="shape=image;image=http://%1/picture.png;" vertex="1" parent="1"><mxGeometry x="20" y="100" width="40" height="40" as="geometry"/></mxCell>)")
                                  .arg(address);
    const RenderPage::ScriptResult result
        = callNow(page, escape, { { QStringLiteral("drawing"), drawing(120, imageCell) } });
    ASSERT_TRUE(result) << result.error().toStdString();
    const QVariantMap answer = result->toMap();
    EXPECT_TRUE(answer.value(QStringLiteral("drawn")).toBool());
    const QVariantMap outcomes = answer.value(QStringLiteral("outcomes")).toMap();
    for (const char* name : { "http", "https", "xhr", "ws", "wss", "file", "fetch" })
        EXPECT_EQ(outcomes.value(QString::fromUtf8(name)).toString(), QStringLiteral("error"))
            << name;

    // Capturing the drawing draws its image cell; following a link goes nowhere either.
    std::optional<RenderPage::ImageResult> captured;
    page.capture(
        QRectF(0, 0, 400, 200), [&](RenderPage::ImageResult r) { captured = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return captured.has_value(); }, testing::kWebWaitMs));
    page.evaluate(
        QStringLiteral("location.href = 'http://%1/away'").arg(address), [](const QVariant&) {});
    // The test has no signal to wait for when a navigation goes nowhere, so it allows half a
    // second for one to show up as a connection.
    QTest::qWait(500);

    EXPECT_EQ(connections, 0);
    // At least one for each of the seven attempts. The picture in the drawing and the navigation
    // may add more, so the number is not fixed.
    EXPECT_GE(blocked, 7);
    for (const char* scheme : { "http", "https", "ws", "wss", "file" })
        EXPECT_TRUE(blockedSchemes.contains(QString::fromUtf8(scheme))) << scheme;
    std::optional<QString> location;
    page.evaluate(
        QStringLiteral("location.href"), [&](const QVariant& v) { location = v.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return location.has_value(); }, testing::kWebWaitMs));
    EXPECT_EQ(*location, WebAssets::previewURL().toString());
}

// Run in a process of its own by the test below: the shared renderer draws a formula and the
// program ends straight from here, its page still alive, without leaving an event loop.
TEST(DiagramRendererExit, ChildRendersAndEndsWithThePageAlive)
{
    // Skipped in an ordinary run, where this test would leave the shared page open for the rest of
    // the program. The parent test sets the variable.
    if (qEnvironmentVariable("WENDROFT_RENDERER_EXIT_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "run by EndingTheProgramWithAPageAliveIsClean";
    bool answered = false;
    // The program-wide renderer and not the fixture's, which is deleted at the end of its suite:
    // here the test leaves the page open when it returns.
    DiagramRenderer::shared().render(Request(Kind::math(false), QStringLiteral("x^2"), false, 16),
        DiagramRenderer::Priority::Urgent, nullptr, QUuid::createUuid(),
        [&](const Output&) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, testing::kWebWaitMs));
    ASSERT_TRUE(DiagramRenderer::shared().hasPage());
    ASSERT_NE(RenderPageProcess::running(), nullptr);
    std::printf("render helper %lld\n", RenderPageProcess::running()->processId());
    // Output to a pipe is held in a buffer. Flushing gets the line to the parent even if the
    // program then ends badly.
    std::fflush(stdout);
}

TEST(DiagramRendererExit, EndingTheProgramWithAPageAliveIsClean)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WENDROFT_RENDERER_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral(
            "--gtest_filter=DiagramRendererExit.ChildRendersAndEndsWithThePageAlive") });
    ASSERT_TRUE(child.waitForFinished(2 * testing::kWebWaitMs));
    const QString output
        = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test would also end with code 0, but it is not counted among the passed ones. This
    // catches a child that did not get the variable.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    // Qt WebEngine's warning when a profile goes away before a page that uses it, which tells of a
    // wrong order of destruction.
    EXPECT_FALSE(output.contains(QLatin1String("WebEnginePage still not deleted")))
        << output.toStdString();
    // The render helper ended with the program that started it.
    const QRegularExpressionMatch helper
        = QRegularExpression(QStringLiteral("render helper (\\d+)")).match(output);
    ASSERT_TRUE(helper.hasMatch()) << output.toStdString();
    // Signal 0 sends nothing and just checks whether the process exists. The -1 alone could also
    // mean no permission; ESRCH says that there is no such process.
    EXPECT_EQ(::kill(pid_t(helper.captured(1).toLongLong()), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace wendroft
