// Importing a 500 KB document of everyday Markdown, against cmark-gfm's own parse of the same text
// in the same run. The "ratio" counter is import time over parse time (target: at most 2.5). The
// baseline is cmark-gfm's plain parse with its default allocator, its tree freed outside the clock;
// the import's own parses, in an arena, and their freeing count in the import.
#include "Markdown/MarkdownImporter.h"
#include "Platform/Markdown/MarkdownDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

using wendroft::MarkdownDocument;
using wendroft::MarkdownImporter;

constexpr qsizetype kDocumentBytes = 500 * 1024;

// One chapter of a technical note: the constructs people write every day, in their usual mix.
QString chapter(int n)
{
    const QString number = QString::number(n);
    return QStringLiteral(
        "## Section %1: notes on the design\n"
        "\n"
        "This paragraph explains **why** the change in section %1 matters, with *emphasis*, "
        "`inline code`, a [link](https://example.com/docs/%1 \"Docs\") and a formula $x_%1^2$.\n"
        "It continues on a second line with ~~an old idea~~ and ==a highlight== :smile:.\n"
        "\n"
        "- First point with some words in it\n"
        "- Second point, also short\n"
        "  - A nested point\n"
        "- [x] A finished task\n"
        "- [ ] An open task\n"
        "\n"
        "1. Step one\n"
        "2. Step two with `code`\n"
        "\n"
        "> [!NOTE]\n"
        "> Remember the edge cases of section %1.\n"
        "\n"
        "```cpp\n"
        "int section%1(int value)\n"
        "{\n"
        "    return value * %1;\n"
        "}\n"
        "```\n"
        "\n"
        "| Name | Value | Note |\n"
        "|:-----|------:|------|\n"
        "| alpha | %1 | first |\n"
        "| beta | 2 | second |\n"
        "\n"
        "A closing paragraph with a footnote[^%1] and an image ![chart](chart-%1.png).\n"
        "\n"
        "[^%1]: The footnote of section %1.\n"
        "\n")
        .arg(number);
}

QString realisticDocument()
{
    QString text = QStringLiteral("---\ntitle: Benchmark\n---\n\n# Benchmark document\n\n");
    for (int n = 1; text.toUtf8().size() < kDocumentBytes; ++n)
        text += chapter(n);
    return text;
}

void BM_ImportAgainstParse(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const QString text = realisticDocument();
    const QByteArray utf8 = text.toUtf8();
    Clock::duration importTime {};
    Clock::duration parseTime {};
    for (auto _ : state) {
        // Only the work itself is timed: each output is freed after its clock stops, before the
        // other side runs.
        Clock::time_point start = Clock::now();
        std::optional<MarkdownImporter::Result> result = MarkdownImporter().importDocument(text);
        const Clock::duration import = Clock::now() - start;
        benchmark::DoNotOptimize(result->content.length());
        result.reset();

        start = Clock::now();
        std::optional<MarkdownDocument> document = MarkdownDocument::parse(utf8);
        parseTime += Clock::now() - start;
        benchmark::DoNotOptimize(document->root());
        document.reset();

        importTime += import;
        state.SetIterationTime(std::chrono::duration<double>(import).count());
    }
    const double iterations = double(state.iterations());
    state.counters["import_ms"]
        = std::chrono::duration<double, std::milli>(importTime).count() / iterations;
    state.counters["parse_ms"]
        = std::chrono::duration<double, std::milli>(parseTime).count() / iterations;
    state.counters["ratio"] = double(importTime.count()) / double(parseTime.count());
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8.size());
}
BENCHMARK(BM_ImportAgainstParse)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
