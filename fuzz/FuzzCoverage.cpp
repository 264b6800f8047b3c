// libFuzzer reads coverage from counters that clang's -fsanitize=fuzzer fills. g++ instead calls
// __sanitizer_cov_trace_pc in every basic block it enters (-fsanitize-coverage=trace-pc): each
// call counts its block, hashed into a table of counters that libFuzzer is given at start.
// Comparisons reach libFuzzer directly (-fsanitize-coverage=trace-cmp).
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kCounters = std::size_t(1) << 16;
alignas(64) std::uint8_t counters[kCounters];

} // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);

extern "C" __attribute__((no_sanitize_coverage, no_sanitize_address)) void
__sanitizer_cov_trace_pc()
{
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    ++counters[(pc * 0x9E3779B97F4A7C15ULL) >> 48];
}

// g++ also reports comparisons of floating-point numbers, which libFuzzer does not take.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float)
{ }
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double)
{ }

__attribute__((constructor, no_sanitize_coverage)) static void registerCounters()
{
    __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
}
