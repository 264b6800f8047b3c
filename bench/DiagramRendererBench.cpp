#include "Editor/Layout/DiagramRenderer.h"
#include "Platform/Web/DrawioSchemeHandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <benchmark/benchmark.h>

// The hidden render page in the real web engine: how long the first formula takes from a cold
// start, then how many formulas and diagrams it renders per second once the page is up.
namespace {

using wendroft::DiagramRenderer;
using Request = DiagramRenderer::Request;
using Kind = DiagramRenderer::Kind;

bool renderNow(DiagramRenderer& renderer, const Request& request)
{
    auto done = std::make_shared<std::optional<bool>>();
    renderer.render(request, DiagramRenderer::Priority::Urgent, nullptr, QUuid::createUuid(),
        [done](const DiagramRenderer::Output& output) { *done = output.isSuccess(); });
    return QTest::qWaitFor([&] { return done->has_value(); }, 60000) && **done;
}

void BM_ColdStartToFirstFormula(benchmark::State& state)
{
    for (auto _ : state) {
        DiagramRenderer renderer;
        if (!renderNow(renderer,
                Request(Kind::math(false), QStringLiteral("e^{i\\pi} + 1 = 0"), false, 16)))
            state.SkipWithError("the first formula did not render");
    }
}
BENCHMARK(BM_ColdStartToFirstFormula)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void renderWarm(benchmark::State& state, const std::function<Request(int)>& make)
{
    DiagramRenderer renderer;
    if (!renderNow(renderer, make(-1))) {
        state.SkipWithError("the page did not start");
        return;
    }
    int index = 0;
    for (auto _ : state) {
        if (!renderNow(renderer, make(index++)))
            state.SkipWithError("a render failed");
    }
    state.counters["renders/s"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WarmFormulas(benchmark::State& state)
{
    renderWarm(state, [](int i) {
        return Request(
            Kind::math(false), QStringLiteral("\\frac{a_{%1}}{b^2} + \\sqrt{x}").arg(i), false, 16);
    });
}
BENCHMARK(BM_WarmFormulas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_WarmMermaidDiagrams(benchmark::State& state)
{
    renderWarm(state, [](int i) {
        return Request(Kind::mermaid(),
            QStringLiteral("graph TD\n  A[Start %1] --> B{Choice}\n  B --> C[Done]\n").arg(i),
            false, 0);
    });
}
BENCHMARK(BM_WarmMermaidDiagrams)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_WarmDrawioDrawings(benchmark::State& state)
{
    renderWarm(state, [](int i) {
        return Request(Kind::drawio(),
            QStringLiteral(
                R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>)"
                R"(<mxCell id="a" value="Box %1" style="rounded=1;html=1;" vertex="1" parent="1">)"
                R"(<mxGeometry x="20" y="20" width="120" height="60" as="geometry"/></mxCell>)"
                R"(</root></mxGraphModel>)")
                .arg(i),
            false, 0);
    });
}
BENCHMARK(BM_WarmDrawioDrawings)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    wendroft::DrawioSchemeHandler::registerScheme();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
