#include "Editor/EditorController.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <chrono>

namespace {

using namespace wendroft;
using Clock = std::chrono::steady_clock;

// A table of one header row and a few body rows, as wide as asked.
QString wideTable(int columns, int rows)
{
    QString markdown = QStringLiteral("# Wide\n\n|");
    for (int c = 0; c < columns; ++c)
        markdown += QStringLiteral(" Column %1 |").arg(c);
    markdown += QStringLiteral("\n|");
    for (int c = 0; c < columns; ++c)
        markdown += QStringLiteral("---|");
    for (int r = 0; r < rows; ++r) {
        markdown += QStringLiteral("\n|");
        for (int c = 0; c < columns; ++c)
            markdown += QStringLiteral(" r%1c%2 |").arg(r).arg(c);
    }
    return markdown + QStringLiteral("\n\nAfter the table.\n");
}

void paintTopScreen(TextView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.viewport()->render(&painter);
}

// Opening a document that holds one wide table: load, then the first paint of the top screen.
// The target on this machine class is under 2 s for 2,000 columns.
void BM_WideTableOpens(benchmark::State& state)
{
    const QString markdown = wideTable(int(state.range(0)), 3);
    double total = 0;
    for (auto _ : state) {
        EditorController controller;
        controller.textView()->resize(1000, 800);
        const auto start = Clock::now();
        controller.load(markdown);
        paintTopScreen(*controller.textView());
        total += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        benchmark::DoNotOptimize(controller.layoutManager().usedWidth());
        state.ResumeTiming();
    }
    state.counters["open_seconds"] = total / double(state.iterations());
}

// Scrolling sideways through it: each paint draws only the cells in sight.
void BM_WideTableScrollsSideways(benchmark::State& state)
{
    EditorController controller;
    TextView& view = *controller.textView();
    view.resize(1000, 800);
    controller.load(wideTable(int(state.range(0)), 3));
    paintTopScreen(view);
    QScrollBar* bar = view.horizontalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue((step++ * 997) % std::max(1, bar->maximum()));
        paintTopScreen(view);
    }
}

} // namespace

BENCHMARK(BM_WideTableOpens)->Arg(300)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WideTableScrollsSideways)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
