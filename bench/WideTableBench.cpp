#include "Editor/EditorController.h"
#include "KeystrokeTyping.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Support/ProcessMemory.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace {

using namespace wendroft;
using Clock = std::chrono::steady_clock;

// CPU time spent so far, in seconds: by the whole process (all threads), or by the calling thread.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processCpuSeconds()
{
    return cpuSeconds(RUSAGE_SELF);
}

// The main thread's alone: the rest of the process's is the loader's and the other helpers'.
double mainThreadCpuSeconds()
{
    return cpuSeconds(RUSAGE_THREAD);
}

// A table of a header row and five body rows, each cell made by cell(row, column).
QString table(int columns, const std::function<QString(int, int)>& cell)
{
    QString markdown = QStringLiteral("# Table\n\n");
    for (int r = 0; r < 6; ++r) {
        markdown += QStringLiteral("|");
        for (int c = 0; c < columns; ++c)
            markdown += QLatin1Char(' ') + cell(r, c) + QStringLiteral(" |");
        markdown += QLatin1Char('\n');
        if (r == 0)
            markdown += QStringLiteral("|") + QStringLiteral("---|").repeated(columns)
                + QLatin1Char('\n');
    }
    return markdown + QStringLiteral("\nAfter the table.\n");
}

QString wideTable()
{
    return table(2000, [](int r, int c) {
        return r == 0 ? QStringLiteral("Col %1").arg(c) : QStringLiteral("r%1c%2").arg(r).arg(c);
    });
}

// Sixty columns of real words: labels, names and short notes.
QString realTable()
{
    static const QStringList words = { QStringLiteral("cache"), QStringLiteral("enabled"),
        QStringLiteral("requests"), QStringLiteral("timeout"), QStringLiteral("retry"),
        QStringLiteral("on failure"), QStringLiteral("per host"), QStringLiteral("streaming") };
    return table(60, [](int r, int c) {
        return r == 0 ? QStringLiteral("Option %1").arg(c)
                      : words[(r * 7 + c) % words.size()] + QLatin1Char(' ')
                + words[(r + c * 3) % words.size()];
    });
}

// Paragraphs of sentences, as many bytes as bytes.
QString paragraphs(qsizetype bytes)
{
    QString markdown = QStringLiteral("# Paragraphs\n\n");
    for (int n = 0; markdown.size() < bytes; ++n)
        markdown += QStringLiteral("Paragraph %1 tells how the cache treats requests that time out "
                                   "and are tried again on another host.\n\n")
                        .arg(n);
    return markdown;
}

// Notes a paint of the view once the document is in its tab.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(const DocumentTab& tab)
        : m_tab(tab)
    { }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_tab.file)
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    const DocumentTab& m_tab;
};

struct Figures
{
    double openSeconds = 0;
    double openCpu = 0;
    double openMainCpu = 0;
    double keyMedian = 0;
    double keyTrimmedMean = 0;
    double keyCpu = 0;
};

// Enough keys that a few slow ones (another process taking the core) move neither figure.
constexpr int kKeys = 150;

double median(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    return times.size() % 2 ? double(times[middle]) : (times[middle - 1] + times[middle]) / 2.0;
}

// The mean of the middle 80%: the tenth fastest and the tenth slowest left out.
double trimmedMean(std::vector<qint64> times)
{
    std::sort(times.begin(), times.end());
    const std::size_t cut = times.size() / 10;
    double sum = 0;
    for (std::size_t i = cut; i < times.size() - cut; ++i)
        sum += double(times[i]);
    return sum / double(times.size() - 2 * cut);
}

// In a document window: the Open command until the document is painted and a key typed after it
// shows (what a user waits for before the window answers), then, when asked, words typed at caret
// (from caretAt, given the text), each until it is painted. Whole-process CPU beside the wall time.
Figures measure(
    const QString& markdown, const std::function<int(const QString&)>& caretAt, bool typeWords)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("doc.md"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(markdown.toUtf8()) < 0)
        qFatal("the document could not be written");
    file.close();

    WorkspaceWindowController window;
    window.window()->resize(1100, 760);
    window.window()->show();
    QApplication::processEvents();
    DocumentTab& tab = window.current();
    TextView& view = *tab.editorVC().editor().textView();
    PaintWatch watch(tab);
    view.viewport()->installEventFilter(&watch);

    Figures figures;
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    const double mainCpuStart = mainThreadCpuSeconds();
    window.openFile(path);
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    view.setFocus();
    view.setSelection(TextSelection::caret(caretAt(tab.editor().storage().string())));
    bench::typeLetters(view, 1);
    figures.openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.openCpu = processCpuSeconds() - cpuStart;
    figures.openMainCpu = mainThreadCpuSeconds() - mainCpuStart;
    if (!typeWords)
        return figures;

    // The rest of the text styled and laid out in idle time, as it is a moment after opening.
    const auto settle = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < settle)
        QApplication::processEvents(QEventLoop::AllEvents, 50);

    const double keyCpuStart = processCpuSeconds();
    const std::vector<qint64> keyTimes = bench::typeWordsTimed(view, kKeys);
    figures.keyCpu = (processCpuSeconds() - keyCpuStart) / kKeys;
    figures.keyMedian = median(keyTimes) / 1e9;
    figures.keyTrimmedMean = trimmedMean(keyTimes) / 1e9;
    return figures;
}

// The start of the third body cell of the second body row.
int inCell(const QString& text)
{
    const qsizetype after = text.indexOf(QStringLiteral("r2c2"));
    return int(after >= 0 ? after : text.indexOf(QStringLiteral("retry")));
}

int inParagraph(const QString& text)
{
    return int(text.indexOf(QStringLiteral("Paragraph 3 tells")) + 10);
}

// A short document with a small table, opened once before anything is measured: the first
// document a process opens pays for loading fonts and code that every later one finds ready, and
// neither side measured should carry that.
QString warmUpDocument()
{
    return QStringLiteral(
        "# Notes\n\nA first paragraph.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end.\n");
}

// Each side's open is taken the median of kOpens, the two sides alternating, each in a new window;
// the words are typed in the first round.
constexpr int kOpens = 5;

Figures medianOpen(std::vector<Figures> rounds)
{
    Figures figures = rounds.front();
    const auto middle = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& round : rounds)
            values.push_back(round.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    figures.openSeconds = middle(&Figures::openSeconds);
    figures.openCpu = middle(&Figures::openCpu);
    figures.openMainCpu = middle(&Figures::openMainCpu);
    return figures;
}

void report(benchmark::State& state, const QString& tableMarkdown)
{
    Figures tableFigures;
    Figures paragraphFigures;
    const QString paragraphsMarkdown = paragraphs(tableMarkdown.toUtf8().size());
    for (auto _ : state) {
        measure(
            warmUpDocument(), [](const QString&) { return 0; }, false);
        std::vector<Figures> tableRounds;
        std::vector<Figures> paragraphRounds;
        for (int round = 0; round < kOpens; ++round) {
            tableRounds.push_back(measure(tableMarkdown, inCell, round == 0));
            paragraphRounds.push_back(measure(paragraphsMarkdown, inParagraph, round == 0));
        }
        tableFigures = medianOpen(tableRounds);
        paragraphFigures = medianOpen(paragraphRounds);
    }
    state.counters["table_open_ms"] = tableFigures.openSeconds * 1000;
    state.counters["paragraphs_open_ms"] = paragraphFigures.openSeconds * 1000;
    state.counters["open_ratio"] = tableFigures.openSeconds / paragraphFigures.openSeconds;
    state.counters["open_cpu_ratio"] = tableFigures.openCpu / paragraphFigures.openCpu;
    // Apart by thread: the main thread styles, lays out and paints; the others read and import.
    state.counters["table_open_main_cpu_ms"] = tableFigures.openMainCpu * 1000;
    state.counters["table_open_other_cpu_ms"]
        = (tableFigures.openCpu - tableFigures.openMainCpu) * 1000;
    state.counters["paragraphs_open_main_cpu_ms"] = paragraphFigures.openMainCpu * 1000;
    state.counters["paragraphs_open_other_cpu_ms"]
        = (paragraphFigures.openCpu - paragraphFigures.openMainCpu) * 1000;
    // Per key: the trimmed mean of each key's wall time (a space that splits a word is one key
    // in six, and counts), its median beside it, and whole-process CPU.
    state.counters["table_key_ms"] = tableFigures.keyTrimmedMean * 1000;
    state.counters["paragraphs_key_ms"] = paragraphFigures.keyTrimmedMean * 1000;
    state.counters["key_ratio"] = tableFigures.keyTrimmedMean / paragraphFigures.keyTrimmedMean;
    state.counters["key_median_ratio"] = tableFigures.keyMedian / paragraphFigures.keyMedian;
    state.counters["table_key_cpu_ms"] = tableFigures.keyCpu * 1000;
    state.counters["paragraphs_key_cpu_ms"] = paragraphFigures.keyCpu * 1000;
    state.counters["key_cpu_ratio"] = tableFigures.keyCpu / paragraphFigures.keyCpu;
}

// 2,000 columns against paragraphs of the same bytes: the goal is at most 3 times their open and
// their key, wall and CPU.
void BM_TwoThousandColumnsAgainstParagraphs(benchmark::State& state)
{
    report(state, wideTable());
}

// Sixty columns of real words against paragraphs of the same bytes: the goal is at most 1.5
// times.
void BM_SixtyColumnsAgainstParagraphs(benchmark::State& state)
{
    report(state, realTable());
}

} // namespace

BENCHMARK(BM_TwoThousandColumnsAgainstParagraphs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SixtyColumnsAgainstParagraphs)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the program sets it up: what the import frees serves the styling after it.
    useOneHeapForAllThreads();
    // Settings of a run of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
