// A hostile page through the page-to-text conversion: thousands of unclosed tags must cost time in
// proportion to the page, never the square of it.
#include "AI/Tools/WebPageText.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using namespace wendroft;

QString unclosed(int tags)
{
    QString page;
    for (int i = 0; i < tags; ++i)
        page += QStringLiteral("<script<!--<head <title");
    return page;
}

void BM_UnclosedTags(benchmark::State& state)
{
    const QString page = unclosed(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(WebPageText::plainText(page));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UnclosedTags)
    ->RangeMultiplier(10)
    ->Range(1'000, 100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace

BENCHMARK_MAIN();
