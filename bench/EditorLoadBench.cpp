#include "BlockModel/BlockOrigin.h"
#include "Editor/EditorController.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextView.h"
#include "SampleDocument.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace wendroft;
using Clock = std::chrono::steady_clock;

template <typename Work> double medianSeconds(int runs, Work work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// Paints the view's top screen as it would first appear, into an image kept across loads as a
// window keeps its backing store: a new one each time would time the first touch of its pages.
void paintTopScreen(TextView& view, QImage& image)
{
    QPainter painter(&image);
    view.viewport()->render(&painter);
}

// Opening: load and first paint of the top screen, as a ratio to the import alone.
void BM_LoadToFirstPaint(benchmark::State& state)
{
    const QString markdown = bench::sampleDocument();
    const double import = medianSeconds(5, [&] {
        benchmark::DoNotOptimize(MarkdownImporter().importDocument(markdown).content.length());
    });
    EditorController controller;
    controller.textView()->resize(1000, 800);
    QImage screen(controller.textView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        controller.load(markdown);
        paintTopScreen(*controller.textView(), screen);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        state.PauseTiming();
        controller.documentMarkdown().baseline();
        state.ResumeTiming();
    }
    state.counters["first_paint_to_import"] = total / double(state.iterations()) / import;
}

// Saving after one keystroke: only the changed block renders, as a ratio to an export that
// renders every block.
void BM_SnapshotAfterKeystroke(benchmark::State& state)
{
    const QString markdown = bench::sampleDocument();
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    const auto everyBlock = originsIn(imported.content);
    const double fullExport = medianSeconds(5, [&] {
        benchmark::DoNotOptimize(
            exporter.exportMarkdown(imported.content, imported.meta, {}, everyBlock).size());
    });
    EditorController controller;
    controller.load(markdown);
    controller.documentMarkdown().baseline();
    TextView& view = *controller.textView();
    const int middle = int(controller.storage().string().indexOf(u"spans", 250'000));
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        view.setSelection(TextSelection::caret(middle));
        view.insertText(QStringLiteral("x"));
        state.ResumeTiming();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(controller.markdownSnapshot()().size());
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["snapshot_to_export"] = total / double(state.iterations()) / fullExport;
}

} // namespace

BENCHMARK(BM_LoadToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SnapshotAfterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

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
