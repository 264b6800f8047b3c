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
#include <optional>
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

template <typename Work> double secondsOf(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> times)
{
    std::ranges::sort(times);
    return times[times.size() / 2];
}

// Opening: load and first paint of the top screen, as a ratio to the import alone. The two take
// turns, after one untimed round of each, so both run in memory and caches warmed alike and a
// machine that speeds up or slows down during the run moves both: timed one after the other, the
// import alone read anywhere from 32 to 55 ms on the same build.
void BM_LoadToFirstPaint(benchmark::State& state)
{
    const QString markdown = bench::sampleDocument();
    EditorController controller;
    controller.textView()->resize(1000, 800);
    QImage screen(controller.textView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    screen.fill(Qt::white);
    // The imported text is dropped outside the timing, as the load keeps its own.
    std::optional<MarkdownImporter::Result> imported;
    const auto import = [&] { imported = MarkdownImporter().importDocument(markdown); };
    const auto loadAndPaint = [&] {
        controller.load(markdown);
        paintTopScreen(*controller.textView(), screen);
    };
    import();
    imported.reset();
    loadAndPaint();
    controller.documentMarkdown().baseline();

    std::vector<double> imports;
    std::vector<double> loads;
    for (auto _ : state) {
        // Both start from an empty editor, as a new tab's open does: a document still held would
        // leave the allocator's gaps between its pieces for the import alone to fill, which makes
        // that import slower than the load's own.
        controller.load(QString());
        controller.documentMarkdown().baseline();
        imports.push_back(secondsOf(import));
        imported.reset();
        loads.push_back(secondsOf(loadAndPaint));
        state.SetIterationTime(loads.back());
        // The background capture of the load's baseline, out of both timings.
        controller.documentMarkdown().baseline();
    }
    state.counters["import_ms"] = median(imports) * 1000;
    state.counters["load_paint_ms"] = median(loads) * 1000;
    state.counters["first_paint_to_import"] = median(loads) / median(imports);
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

BENCHMARK(BM_LoadToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();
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
