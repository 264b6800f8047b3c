#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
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

} // namespace

BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportUntouched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAllChanged)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
