#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>
#include <vector>

namespace {

using namespace wendroft;
using Clock = std::chrono::steady_clock;

const char* const kSample = R"(## Section heading with `code`

A paragraph with **bold**, *italic*, ~~struck~~ and `inline code`, a [link](https://example.org "title")
and an image ![alt](images/picture.png). It goes on over a second line & has a formula $x^2$.

- First item with *emphasis*
- Second item
  - Nested item with a [reference][ref]
- [ ] A task
- [x] A finished task

1. One
2. Two

> A quote that spans
> two lines.

> [!NOTE]
> A callout.

```cpp
int main() { return 0; }
```

| Name | Value |
| :--- | ----: |
| a    | 1     |
| b    | 2     |

[ref]: https://example.org/ref

---

)";

// A document of about 500 KB made by repeating a sample of every kind of block.
QString document()
{
    const QString unit = QString::fromUtf8(kSample);
    QString text;
    while (text.size() < 500'000)
        text += unit;
    return text;
}

// cmark-gfm's own parse with the importer's extensions: the yardstick of every ratio.
double cmarkParseSeconds(const QByteArray& utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : { "table", "strikethrough", "tasklist" })
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        cmark_node* root = cmark_parser_finish(parser);
        cmark_node_free(root);
        cmark_parser_free(parser);
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::ranges::sort(runs);
    return runs[runs.size() / 2];
}

void BM_CmarkParse(benchmark::State& state)
{
    const QByteArray utf8 = document().toUtf8();
    cmark_gfm_core_extensions_ensure_registered();
    for (auto _ : state) {
        cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
        for (const char* name : { "table", "strikethrough", "tasklist" })
            cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
        cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
        cmark_node* root = cmark_parser_finish(parser);
        benchmark::DoNotOptimize(root);
        cmark_node_free(root);
        cmark_parser_free(parser);
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}

// Reports the mean export time as a ratio to cmark-gfm's parse of the same text, in this run.
void exportRatio(benchmark::State& state, bool allChanged)
{
    const QString markdown = document();
    const double parse = cmarkParseSeconds(markdown.toUtf8());
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    std::unordered_set<const BlockOrigin*> changed;
    Baseline baseline;
    if (allChanged) {
        // No baseline: every block is rendered, as after an edit of each.
        changed = originsIn(imported.content);
    } else {
        baseline = exporter.captureBaseline(imported.content);
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const QString out
            = exporter.exportMarkdown(imported.content, imported.meta, baseline, changed);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * markdown.toUtf8().size());
    state.counters["ratioToCmarkParse"] = total / double(state.iterations()) / parse;
}

void BM_ExportUntouched(benchmark::State& state)
{
    exportRatio(state, false);
}

void BM_ExportAllChanged(benchmark::State& state)
{
    exportRatio(state, true);
}

// About 1 MB of real Markdown: the documentation of the web packages that tools/setup installs,
// gathered in a fixed order as bench/roundtrip-against-cmark gathers it; the sample document when
// they are not installed.
QByteArray realDocument()
{
    constexpr qsizetype kBytes = 1024 * 1024;
    const QString modules = QStringLiteral(WENDROFT_SOURCE_DIR "/web/node_modules");
    QStringList paths;
    QDirIterator found(QFileInfo(modules).canonicalFilePath(), { QStringLiteral("*.md") },
        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext())
        paths << found.next();
    // Byte order of the paths, as `LC_ALL=C sort` orders them.
    std::ranges::sort(
        paths, [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QByteArray text;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        text += file.readAll() + '\n';
        if (text.size() >= kBytes)
            return text;
    }
    return text.size() >= kBytes ? text : document().toUtf8();
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What md-roundtrip does to a file it writes back untouched: decode, import, baseline capture,
// export and encode.
QByteArray roundTrip(const QByteArray& utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString markdown = decoder(utf8);
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    const Baseline baseline = exporter.captureBaseline(imported.content);
    return exporter
        .exportMarkdown(
            imported.content, imported.meta, baseline, std::unordered_set<const BlockOrigin*>())
        .toUtf8();
}

// What `cmark-gfm -e table -e strikethrough -e autolink -e tasklist` does to the same bytes.
std::size_t cmarkToHtml(const QByteArray& utf8)
{
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : { "table", "strikethrough", "autolink", "tasklist" })
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node* root = cmark_parser_finish(parser);
    char* html
        = cmark_render_html(root, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    const std::size_t length = std::strlen(html);
    std::free(html);
    cmark_node_free(root);
    cmark_parser_free(parser);
    return length;
}

// The whole round trip of an untouched 1 MB document against cmark-gfm's parse and render of it,
// taken in turns in one run. Each side's best thread CPU time counts, as the script takes the best
// process time: a loaded machine adds to the worst runs, less to the best. "ratio" (target: at
// most 4) is ours over cmark-gfm's.
void BM_RoundTripAgainstCmark(benchmark::State& state)
{
    cmark_gfm_core_extensions_ensure_registered();
    const QByteArray utf8 = realDocument();
    if (roundTrip(utf8) != utf8) {
        state.SkipWithError("the untouched round trip changed the document");
        return;
    }
    double ours = 1e9;
    double cmark = 1e9;
    for (auto _ : state) {
        double start = threadSeconds();
        benchmark::DoNotOptimize(roundTrip(utf8).size());
        const double spent = threadSeconds() - start;
        ours = std::min(ours, spent);
        start = threadSeconds();
        benchmark::DoNotOptimize(cmarkToHtml(utf8));
        cmark = std::min(cmark, threadSeconds() - start);
        state.SetIterationTime(spent);
    }
    state.counters["bytes"] = double(utf8.size());
    state.counters["roundtrip_ms"] = 1000 * ours;
    state.counters["cmark_ms"] = 1000 * cmark;
    state.counters["ratio"] = ours / cmark;
}

} // namespace

BENCHMARK(BM_RoundTripAgainstCmark)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUntouched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllChanged)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
