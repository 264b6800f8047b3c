// Large files through decoding, import, baseline capture and untouched export: the time and the
// peak memory over the file's size. Each run happens in a child process of its own, so that its
// peak resident size is its own and no earlier run's.
#include "BlockModel/BlockOrigin.h"
#include "Markdown/MarkdownExporter.h"
#include "Markdown/MarkdownImporter.h"
#include "RandomMarkdown.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <unordered_set>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace wendroft;

constexpr qsizetype kMegabyte = 1'000'000;

// Words and inline markup on one line, about `size` bytes, without a line feed; links among
// them when asked.
QByteArray singleLine(qsizetype size, bool links)
{
    static const char* const pieces[] = { "Some ", "*emphasis* ", "**strong** ", "`code` ",
        "[a link](https://example.org/page) ", "~~struck~~ ", "$x^2$ ", "plain words here ",
        "<b>tag</b> ", "a_b ", "&amp; ", "==mark== ", "\\* " };
    QByteArray line;
    line.reserve(size + 64);
    for (std::size_t i = 0; line.size() < size; ++i) {
        const char* piece = pieces[(i * 7 + i / 13) % std::size(pieces)];
        if (links || piece[0] != '[')
            line += piece;
    }
    return line;
}

// Random documents of every block kind one after the other, about `size` bytes.
QByteArray randomDocuments(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 4096);
    for (std::uint64_t seed = 1; text.size() < size; ++seed)
        text += test::RandomMarkdown(seed).document().toUtf8() + "\n\n";
    return text;
}

long maxResidentKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Measurement
{
    double seconds = 0;
    long startKilobytes = 0;
    long peakKilobytes = 0;
    bool same = false;
};

Measurement roundTrip(const QByteArray& file)
{
    Measurement measured;
    measured.startKilobytes = maxResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const QString markdown = QString::fromUtf8(file);
    const MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
    const MarkdownExporter exporter;
    const Baseline baseline = exporter.captureBaseline(imported.content);
    const QString out = exporter.exportMarkdown(
        imported.content, imported.meta, baseline, std::unordered_set<const BlockOrigin*>());
    measured.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.peakKilobytes = maxResidentKilobytes();
    measured.same = out == markdown;
    return measured;
}

// Runs the round trip in a child, which shares the file's pages with this process.
std::optional<Measurement> roundTripInChild(const QByteArray& file)
{
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const Measurement measured = roundTrip(file);
        const bool written = write(channel[1], &measured, sizeof measured) == sizeof measured;
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    Measurement measured;
    const bool read
        = child > 0 && ::read(channel[0], &measured, sizeof measured) == sizeof measured;
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return read ? std::optional(measured) : std::nullopt;
}

void report(benchmark::State& state, const QByteArray& file)
{
    for (auto _ : state) {
        const std::optional<Measurement> measured = roundTripInChild(file);
        if (!measured) {
            state.SkipWithError("the child process failed");
            return;
        }
        if (!measured->same)
            state.SkipWithError("the untouched export differs from the input");
        state.SetIterationTime(measured->seconds);
        const double grown = double(measured->peakKilobytes - measured->startKilobytes) * 1024;
        state.counters["peak_over_input"] = grown / double(file.size());
        state.counters["input_MB"] = double(file.size()) / kMegabyte;
    }
}

void BM_SingleLineMemory(benchmark::State& state)
{
    report(state, singleLine(state.range(0) * kMegabyte, false));
}
BENCHMARK(BM_SingleLineMemory)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Links among emphasis in one paragraph: cmark-gfm 0.29 walks its whole stack of emphasis
// delimiters at each link's end, so the parse alone grows with the square of the line.
void BM_SingleLineWithLinksMemory(benchmark::State& state)
{
    report(state, singleLine(state.range(0) * kMegabyte, true));
}
BENCHMARK(BM_SingleLineWithLinksMemory)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void BM_RandomDocumentsMemory(benchmark::State& state)
{
    report(state, randomDocuments(state.range(0) * kMegabyte));
}
BENCHMARK(BM_RandomDocumentsMemory)
    ->Arg(5)
    ->Arg(50)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
