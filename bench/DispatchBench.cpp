#include "Support/Dispatch.h"

#include <benchmark/benchmark.h>

namespace {

// Cost of one hop through a serial queue, the price every background save or import pays.
void BM_SerialQueueRoundTrip(benchmark::State& state)
{
    wendroft::SerialQueue queue(QStringLiteral("wendroft.bench"));
    for (auto _ : state)
        queue.sync([] {});
}
BENCHMARK(BM_SerialQueueRoundTrip);

} // namespace

BENCHMARK_MAIN();
