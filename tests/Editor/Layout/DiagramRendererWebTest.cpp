#include "Editor/Layout/DiagramRenderer.h"

#include "Editor/Layout/RenderClock.h"
#include "Editor/Layout/WebRenderPage.h"
#include "Platform/Web/DrawioSchemeHandler.h"
#include "Platform/Web/OfflineGuard.h"
#include "Platform/Web/WebWaits.h"
#include "Support/Localization.h"
#include "Support/QtPrinters.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace wendroft {
namespace {

using Request = DiagramRenderer::Request;
using Output = DiagramRenderer::Output;
using Kind = DiagramRenderer::Kind;

constexpr char kFlowchart[]
    = "graph TD\n  A[Start] --> B{Choice}\n  B -->|yes| C[Done]\n  B -->|no| A\n";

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

// Real timers, but a phase of the render may last as long as a test waits for the web engine: a
// loaded machine starting Chromium must not turn into a time-out error. Every phase still ends as
// soon as the page answers.
class PatientRenderClock final : public RenderClock
{
public:
    std::shared_ptr<WorkCancellation> schedule(int delayMs, std::function<void()> work) override
    {
        if (delayMs == DiagramRenderer::kPhaseTimeoutMs)
            delayMs = testing::kWebWaitMs;
        return m_timers.schedule(delayMs, std::move(work));
    }

private:
    TimerRenderClock m_timers;
};

// Shares one renderer, and so one page start, among the renders of a test.
class DiagramRendererWeb : public ::testing::Test
{
protected:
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

TEST_F(DiagramRendererWeb, FormulasAndDiagramsRenderToImagesOfTheReferenceSize)
{
    // Reference sizes measured on this stack (Chromium 102, KaTeX's own fonts, DejaVu for the
    // diagrams' text). Sizes may move by 10 %, baselines by 2 points: fonts differ by machine.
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

    const Output oversized = renderNow(Request(Kind::drawio(), drawing(13000), false, 0));
    EXPECT_EQ(oversized.error, L(QStringLiteral("diagram.error.size")));

    // The page is still good for the next render.
    EXPECT_TRUE(renderNow(Request(Kind::math(false), QStringLiteral("a"), false, 16)).isSuccess());
}

// The render page with everything a document could try to reach outside the program.
TEST(DiagramRenderPage, ReachesNothingButTheProgramsOwnScheme)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());

    OfflineRules* rules = nullptr;
    OfflineGuard::list([&](OfflineRules* r) { rules = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rules != nullptr; }, testing::kWebWaitMs));
    QSet<QString> blockedSchemes;
    int blocked = 0;
    QObject::connect(rules, &OfflineRules::requestBlocked, [&](const QUrl& url) {
        ++blocked;
        blockedSchemes.insert(url.scheme());
    });

    WebRenderPage page(rules, DiagramRenderer::kPageSize);
    bool loaded = false;
    QObject::connect(&page, &RenderPage::loadFinished, [&](bool ok) { loaded = ok; });
    page.load(DrawioSchemeHandler::previewURL());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, testing::kWebWaitMs));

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
    std::optional<RenderPage::ScriptResult> result;
    page.callAsync(escape, { { QStringLiteral("drawing"), drawing(120, imageCell) } },
        [&](RenderPage::ScriptResult r) { result = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, testing::kWebWaitMs));
    ASSERT_TRUE(*result) << result->error().toStdString();
    const QVariantMap answer = (*result)->toMap();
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
    QTest::qWait(500);

    EXPECT_EQ(connections, 0);
    EXPECT_GE(blocked, 7);
    for (const char* scheme : { "http", "https", "ws", "wss", "file" })
        EXPECT_TRUE(blockedSchemes.contains(QString::fromUtf8(scheme))) << scheme;
    std::optional<QString> location;
    page.evaluate(
        QStringLiteral("location.href"), [&](const QVariant& v) { location = v.toString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return location.has_value(); }, testing::kWebWaitMs));
    EXPECT_EQ(*location, DrawioSchemeHandler::previewURL().toString());
}

} // namespace
} // namespace wendroft
