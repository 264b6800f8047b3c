#include "Platform/Text/AttributedString.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using wendroft::AttributedString;
using wendroft::Attributes;
using wendroft::TextRange;

constexpr int kTextLength = 512 * 1024 / 2; // 512 KiB of UTF-16

// A document-like text: lines of 64 units, with an attribute change every 16 units (about 16,000
// runs), the way styled Markdown looks.
AttributedString makeDocument()
{
    const QString line = QString(63, u'x') + u'\n';
    QString text;
    text.reserve(kTextLength);
    while (text.size() < kTextLength)
        text += line;
    AttributedString document(text);
    for (int at = 0; at + 16 <= document.length(); at += 16)
        document.addAttribute(QStringLiteral("md.inline"), (at / 16) % 3, { at, 16 });
    return document;
}

// Baseline: the same typing into a plain QString, which pays the text's own memmove.
void BM_TypingInPlainString(benchmark::State& state)
{
    QString text = makeDocument().string();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, kTextLength - 1);
    for (auto _ : state) {
        text.insert(position(random), u'a');
        text.remove(position(random), 1);
    }
}
BENCHMARK(BM_TypingInPlainString);

// One typed character and one deleted character at random places, with run bookkeeping.
void BM_TypingInAttributedString(benchmark::State& state)
{
    AttributedString document = makeDocument();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, kTextLength - 1);
    for (auto _ : state) {
        document.replaceCharacters({ position(random), 0 }, QStringLiteral("a"));
        document.deleteCharacters({ position(random), 1 });
    }
}
BENCHMARK(BM_TypingInAttributedString);

// An attribute change over a short random span: splits and merges runs.
void BM_AttributeChangeInAttributedString(benchmark::State& state)
{
    AttributedString document = makeDocument();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, kTextLength - 40);
    for (auto _ : state)
        document.addAttribute(
            QStringLiteral("md.link"), QStringLiteral("x"), { position(random), 20 });
}
BENCHMARK(BM_AttributeChangeInAttributedString);

// What a snapshot costs the editor: an O(1) copy, then the first edit detaches the original.
void BM_CopyThenFirstWriteDetaches(benchmark::State& state)
{
    AttributedString document = makeDocument();
    for (auto _ : state) {
        const AttributedString snapshot = document;
        document.replaceCharacters({ 1000, 0 }, QStringLiteral("a"));
        benchmark::DoNotOptimize(snapshot.length());
        state.PauseTiming();
        document.deleteCharacters({ 1000, 1 });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyThenFirstWriteDetaches);

void BM_AttributeLookup(benchmark::State& state)
{
    const AttributedString document = makeDocument();
    std::mt19937 random(1);
    std::uniform_int_distribution<int> position(0, kTextLength - 1);
    for (auto _ : state) {
        TextRange run;
        benchmark::DoNotOptimize(
            document.attribute(QStringLiteral("md.inline"), position(random), &run));
    }
}
BENCHMARK(BM_AttributeLookup);

} // namespace

BENCHMARK_MAIN();
