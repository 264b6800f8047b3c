/*
 * Times restyling after a keystroke and over a whole document. Generated Markdown is imported into
 * a storage, and a styler then works on a range of it: at most one character with neighbours
 * included after an edit, the full length with neighbours excluded on loading. Results leave as
 * manual iteration times and as counters, whose ratios set a large document against a small one,
 * or the restyle against the import.
 */
#include "Editor/Theme/BlockStyler.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextStorage.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace wendroft;

namespace {

using Clock = std::chrono::steady_clock;

QString paragraphs(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("Paragraph %1 with **some** words and a `span` of code.\n\n").arg(i);
    return text;
}

QString codeBlock(int lines)
{
    QString text = QStringLiteral("```js\n");
    // The numbers start again at 0 after 999, so a block of 3,000 lines holds "let v500 = 500;"
    // three times. One arg call fills both %1 places.
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("let v%1 = %1;\n").arg(i % 1000);
    return text + QStringLiteral("```\n\n");
}

// A mixed document of about bytes UTF-8 bytes.
QString mixedDocument(qsizetype bytes)
{
    const QString unit = QStringLiteral(
        "# Heading\n\nA paragraph with **bold**, *italic*, `code` and a [link](https://x.org).\n\n"
        "- item one\n- [x] done item\n  > quoted inside\n\n"
        "> [!NOTE]\n> A note with ==highlight== and a footnote[^1].\n\n"
        "| Name | Size |\n|:-----|-----:|\n| a.md | 12 |\n| b.md | 40 |\n\n"
        "```python\ndef f(x):\n    return x * 2  # twice\n```\n\n"
        "\u4E2D\u6587\u7684\u6BB5\u843D and more prose to fill the line.\n\n");
    QString text;
    // The size is taken in UTF-8 because a QString counts UTF-16 units: the five Chinese
    // characters are 5 units but 15 bytes. Whole units are added, so the result can pass the
    // target by less than one unit.
    while (text.toUtf8().size() < bytes)
        text += unit;
    return text;
}

struct Editor
{
    explicit Editor(const QString& markdown)
    {
        storage.setAttributedString(MarkdownImporter().importDocument(markdown).content);
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
    }
    // Types one character at and deletes it again; answers the restyle time of both.
    Clock::duration keystroke(int at)
    {
        Clock::duration spent {};
        // The insertion and the deletion cancel out, so the text ends as it began and the same
        // offset stays valid for the next round.
        for (const bool typing : { true, false }) {
            if (typing)
                storage.replaceCharacters({ at, 0 }, QStringLiteral("a"));
            else
                storage.deleteCharacters({ at, 1 });
            // The clock starts after the storage edit, which is therefore not counted. The range
            // describes the text as it now stands: one character after typing, none after
            // deleting.
            const auto start = Clock::now();
            styler.restyle(
                storage, { at, typing ? 1 : 0 }, std::nullopt, BlockStyler::Neighbors::Included);
            spent += Clock::now() - start;
        }
        // Two restyles were added up, so half the sum is the mean for one edit.
        return spent / 2;
    }

    TextStorage storage;
    BlockStyler styler;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A keystroke in a plain paragraph of a large document against the same in a small one, and a
// keystroke inside a long code block.
void BM_Keystroke(benchmark::State& state)
{
    Editor large(paragraphs(2500) + codeBlock(3000) + paragraphs(2500));
    Editor small(paragraphs(50));
    // "Paragraph " is 10 characters long, so the offset falls just before the number. The search
    // stops at the first match, which lies in the paragraphs ahead of the code block.
    const int inLarge = int(large.storage.string().indexOf(u"Paragraph 1250 ")) + 10;
    const int inSmall = int(small.storage.string().indexOf(u"Paragraph 25 ")) + 10;
    const int inCode = int(large.storage.string().indexOf(u"let v500 ")) + 4;
    Clock::duration largeTime {};
    Clock::duration smallTime {};
    Clock::duration codeTime {};
    std::int64_t rounds = 0;
    for (auto _ : state) {
        const Clock::duration a = large.keystroke(inLarge);
        const Clock::duration b = small.keystroke(inSmall);
        largeTime += a;
        smallTime += b;
        ++rounds;
        // Only the large document's time becomes the benchmark's own time; the small one shows up
        // in the counters alone.
        state.SetIterationTime(seconds(a));
    }
    // The code keystrokes run apart: each tokenises a 3,000-line block, and one between the
    // paragraph keystrokes would leave the caches cold for whichever keystroke came next.
    for (std::int64_t i = 0; i < rounds; ++i)
        codeTime += large.keystroke(inCode);
    state.counters["keystroke_ratio"] = seconds(largeTime) / seconds(smallTime);
    state.counters["code_keystroke_ms"] = 1000 * seconds(codeTime) / double(rounds);
    state.counters["small_keystroke_us"] = 1e6 * seconds(smallTime) / double(rounds);
}
BENCHMARK(BM_Keystroke)->UseManualTime()->Iterations(300);

// Loading a 500 KB document: its import against the styler's first, whole restyle.
void BM_FullRestyle(benchmark::State& state)
{
    const QString markdown = mixedDocument(500 * 1024);
    Clock::duration importTime {};
    Clock::duration restyleTime {};
    BlockStyler styler;
    for (auto _ : state) {
        auto start = Clock::now();
        MarkdownImporter::Result imported = MarkdownImporter().importDocument(markdown);
        importTime += Clock::now() - start;
        TextStorage storage;
        storage.setAttributedString(imported.content);
        // Restarting the clock here keeps the filling of the storage out of both sums. The reset
        // is inside the timed span because one styler serves all iterations.
        start = Clock::now();
        styler.reset();
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
        const Clock::duration spent = Clock::now() - start;
        restyleTime += spent;
        state.SetIterationTime(seconds(spent));
    }
    state.counters["full_restyle_to_import"] = seconds(restyleTime) / seconds(importTime);
    state.counters["import_ms"] = 1000 * seconds(importTime) / double(state.iterations());
}
BENCHMARK(BM_FullRestyle)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // must be set before that. A value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
