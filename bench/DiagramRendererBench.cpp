#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Layout/ProcessRenderPage.h"
#include "Editor/Layout/RenderClock.h"
#include "RenderHost/WebRenderPage.h"
#include "WebBenchmarkMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

// The hidden render page in the real web engine: how long the first formula takes from a cold
// start and after the idle page was torn down, in this process and in the render helper, then how
// many formulas and diagrams the helper renders per second once the page is up.
namespace {

using wendroft::DiagramRenderer;
using Request = DiagramRenderer::Request;
using Kind = DiagramRenderer::Kind;

// Waits in a real event loop, as the program does: a polling wait would sleep between the
// engine's many hops through the main thread and measure its own naps.
bool waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    poll.start(1);
    if (!done())
        loop.exec();
    return done();
}

bool renderNow(DiagramRenderer& renderer, const Request& request)
{
    auto done = std::make_shared<std::optional<bool>>();
    renderer.render(request, DiagramRenderer::Priority::Urgent, nullptr, QUuid::createUuid(),
        [done](const DiagramRenderer::Output& output) { *done = output.isSuccess(); });
    return waitFor([&] { return done->has_value(); }) && **done;
}

// The real clock, with the page's idle tear-down brought forward so that the benchmark need not
// sit through it.
class ShortIdleClock final : public wendroft::RenderClock
{
public:
    std::shared_ptr<wendroft::WorkCancellation> schedule(
        int delayMs, std::function<void()> work) override
    {
        if (delayMs == DiagramRenderer::kIdleTimeoutMs)
            delayMs = 100;
        return m_timers.schedule(delayMs, std::move(work));
    }

private:
    wendroft::TimerRenderClock m_timers;
};

Request formula(int index)
{
    return Request(
        Kind::math(false), QStringLiteral("e^{i\\pi} + %1 = 0").arg(index + 1), false, 16);
}

std::optional<double> renderMs(DiagramRenderer& renderer, const Request& request)
{
    QElapsedTimer timer;
    timer.start();
    if (!renderNow(renderer, request))
        return std::nullopt;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The first formula, web engine start included, then the first formula on each new page made
// after the old one was torn down for idleness.
void firstFormula(benchmark::State& state,
    const std::function<std::unique_ptr<wendroft::RenderPageFactory>()>& pages)
{
    constexpr int kIdleRounds = 3;
    for (auto _ : state) {
        DiagramRenderer renderer(pages(), std::make_unique<ShortIdleClock>());
        const auto cold = renderMs(renderer, formula(0));
        if (!cold) {
            state.SkipWithError("the first formula did not render");
            return;
        }
        double afterIdle = 0;
        for (int round = 1; round <= kIdleRounds; ++round) {
            if (!waitFor([&] { return !renderer.hasPage(); })) {
                state.SkipWithError("the idle page was not torn down");
                return;
            }
            const auto ms = renderMs(renderer, formula(round));
            if (!ms) {
                state.SkipWithError("a formula after idleness did not render");
                return;
            }
            afterIdle += *ms;
        }
        state.counters["cold_first_formula_ms"] = *cold;
        state.counters["after_idle_formula_ms"] = afterIdle / kIdleRounds;
    }
}

// In this process. Runs first, so that the engine's start is cold.
void BM_FirstFormula(benchmark::State& state)
{
    firstFormula(state, [] { return std::make_unique<wendroft::WebRenderPageFactory>(); });
}
BENCHMARK(BM_FirstFormula)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// In the render helper, started cold by the first formula.
void BM_FirstFormulaInHelper(benchmark::State& state)
{
    firstFormula(state, [] { return std::make_unique<wendroft::ProcessRenderPageFactory>(); });
}
BENCHMARK(BM_FirstFormulaInHelper)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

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
    return runWebBenchmarks(argc, argv);
}
