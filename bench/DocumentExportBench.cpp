/*
 * Times the export of a generated report to HTML and to PDF, twice for each. Every benchmark first
 * exports a tiny formula to get the renderer running, then exports one text two times in a row, so
 * that the second pass can reuse the renderings of the first. The export functions are coroutines,
 * and the timing helpers block until they finish. Elapsed milliseconds, or no value on failure, go
 * to a common function that fills the counters.
 */
#include "Document/Export/HTMLExport.h"
#include "Document/Export/PDFExport.h"
#include "WebBenchmarkMain.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Exporting a 1 MB document with 50 formulas and 10 diagrams, to HTML and to PDF: once with every
// rendering new to the renderer, then again with all of them in its cache. The ratio is what the
// renderings cost on top of the export itself.
namespace {

using namespace Qt::StringLiterals;

constexpr int kFormulas = 50;
constexpr int kDiagrams = 10;
constexpr qsizetype kDocumentBytes = 1024 * 1024;

// Text with a formula or a diagram every few paragraphs; variant makes every rendering new.
QString document(int variant)
{
    const QString paragraph = u"A paragraph of an ordinary report, with **strong** words, a "
                              "[link](https://example.com) and `code`, long enough to wrap over "
                              "two lines of the page once it is laid out at A4 width.\n\n"_s;
    const int blocks = kFormulas + kDiagrams;
    // With 60 blocks, each gets 1,048,576 / 60 = 17,476 bytes, which holds 96 paragraphs of 181
    // characters. The text is plain ASCII, so characters and bytes agree.
    const qsizetype perBlock = kDocumentBytes / blocks / paragraph.size();
    QString markdown = u"# Export benchmark\n\n"_s;
    for (int block = 0; block < blocks; ++block) {
        for (qsizetype i = 0; i < perBlock; ++i)
            markdown += paragraph;
        // Of the blocks 0 to 59, every sixth one (5, 11, up to 59) is a diagram, which gives 10
        // diagrams and 50 formulas. A change to either constant must keep this 5 to 1 share.
        if (block % 6 == 5) {
            markdown
                += u"```mermaid\ngraph TD\n  A[Start %1 %2] --> B{Choice}\n  B --> C[Done]\n```\n\n"_s
                       .arg(variant)
                       .arg(block);
        } else {
            // The block number keeps the formulas within one document distinct, and the variant
            // keeps them distinct from those of other documents.
            markdown += u"$$\n\\sum_{k=1}^{%1} \\frac{x_k^{%2}}{k!} = \\int_0^1 f(t)\\,dt\n$$\n\n"_s
                            .arg(block + 1)
                            .arg(variant);
        }
    }
    return markdown;
}

std::optional<double> htmlMs(const QString& markdown)
{
    QElapsedTimer timer;
    timer.start();
    const auto page
        = QCoro::waitFor(wendroft::HTMLExport::document(markdown, u"Benchmark"_s, std::nullopt));
    if (!page)
        return std::nullopt;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

std::optional<double> pdfMs(const QString& markdown, const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    const auto written
        = QCoro::waitFor(wendroft::PDFExport::write(markdown, u"Benchmark"_s, std::nullopt, path));
    if (!written)
        return std::nullopt;
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The web engine started first, so that neither measurement includes its start.
bool warmRenderer()
{
    const auto page
        = QCoro::waitFor(wendroft::HTMLExport::document(u"$$\nx\n$$\n"_s, u"Warm"_s, std::nullopt));
    return page.has_value();
}

void report(benchmark::State& state, std::optional<double> fresh, std::optional<double> cached)
{
    // A missing time marks the benchmark as failed before either value is read or divided.
    if (!fresh || !cached) {
        state.SkipWithError("an export failed");
        return;
    }
    state.counters["fresh_ms"] = *fresh;
    state.counters["cached_ms"] = *cached;
    state.counters["fresh_to_cached"] = *fresh / *cached;
}

void BM_HTMLExport(benchmark::State& state)
{
    if (!warmRenderer()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    int variant = 0;
    for (auto _ : state) {
        const QString markdown = document(++variant);
        // The first time is stored before the call below. As two calls in one argument list they
        // could run in either order, and the cached export might come first.
        const auto fresh = htmlMs(markdown);
        report(state, fresh, htmlMs(markdown));
    }
}
BENCHMARK(BM_HTMLExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_PDFExport(benchmark::State& state)
{
    if (!warmRenderer()) {
        state.SkipWithError("the renderer did not start");
        return;
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(u"export.pdf"_s);
    // Starting far from the HTML benchmark's variants, which begin at 1, keeps its renderings from
    // matching these: the first document here is 1001.
    int variant = 1000;
    for (auto _ : state) {
        const QString markdown = document(++variant);
        // Both exports write to the same path, inside a folder that is removed with its contents
        // when the function returns.
        const auto fresh = pdfMs(markdown, path);
        report(state, fresh, pdfMs(markdown, path));
    }
}
BENCHMARK(BM_PDFExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char* argv[])
{
    return runWebBenchmarks(argc, argv);
}
