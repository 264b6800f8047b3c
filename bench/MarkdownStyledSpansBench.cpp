// One paragraph of many styled spans through import, baseline capture and untouched export: the
// work must grow linearly with the spans and the inline rendering must not recurse per span.
#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <unordered_set>

namespace {

using namespace wendroft;

// spans styled words in one paragraph, the styles taking turns.
QString paragraph(int spans)
{
    static const char16_t* const pieces[]
        = { u"*a* ", u"**b** ", u"~~c~~ ", u"<u>d</u> ", u"==e== ", u"***f*** " };
    QString text;
    for (int i = 0; i < spans; ++i)
        text += QStringView(pieces[i % std::size(pieces)]);
    return text + u'\n';
}

void BM_StyledSpansRoundTrip(benchmark::State& state)
{
    const QString markdown = paragraph(int(state.range(0)));
    for (auto _ : state) {
        const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
        const MarkdownExporter exporter;
        const Baseline baseline = exporter.captureBaseline(imported.content);
        const QString out = exporter.exportMarkdown(
            imported.content, imported.meta, baseline, std::unordered_set<const BlockOrigin*>());
        if (out != markdown)
            state.SkipWithError("the untouched export differs from the input");
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StyledSpansRoundTrip)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The same spans rendered from the model, as after an edit: the exporter's own form.
void BM_StyledSpansOwnForm(benchmark::State& state)
{
    const QString markdown = paragraph(int(state.range(0)));
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const std::unordered_set<const BlockOrigin*> changed = originsIn(imported.content);
    for (auto _ : state) {
        const QString out
            = MarkdownExporter().exportMarkdown(imported.content, imported.meta, {}, changed);
        benchmark::DoNotOptimize(out);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StyledSpansOwnForm)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
