#include "ChildCase.h"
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

template <typename Value> double median(std::vector<Value> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? double(values[middle])
                             : (double(values[middle - 1]) + double(values[middle])) / 2;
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
void openWarmUpDocument()
{
    const QString markdown = QStringLiteral(
        "# Notes\n\nA first paragraph.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nThe end.\n");
    measure(
        markdown, [](const QString&) { return 0; }, false);
}

QString caseDocument(const QString& name)
{
    static const QString wide = wideTable();
    static const QString real = realTable();
    if (name == u"wide")
        return wide;
    if (name == u"real")
        return real;
    return paragraphs((name == u"wide-paragraphs" ? wide : real).toUtf8().size());
}

// Each side opens in a process of its own, after the warm-up: its first open is what a user waits
// for when a session first meets such a document (the heap grows for it then); the median of the
// first and four more, each in a new window, is what opening it again costs.
constexpr int kOpens = 5;

int runOpenCase(const QString& name)
{
    const bool isTable = name == u"wide" || name == u"real";
    const auto caretAt = isTable ? inCell : inParagraph;
    openWarmUpDocument();
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> mainCpu;
    for (int round = 0; round < kOpens; ++round) {
        const Figures figures = measure(caseDocument(name), caretAt, false);
        wall.push_back(figures.openSeconds);
        cpu.push_back(figures.openCpu);
        mainCpu.push_back(figures.openMainCpu);
    }
    bench::report("first_open_s", wall.front());
    bench::report("first_open_cpu_s", cpu.front());
    bench::report("open_s", median(wall));
    bench::report("open_cpu_s", median(cpu));
    bench::report("open_main_cpu_s", median(mainCpu));
    return 0;
}

void report(benchmark::State& state, const QString& tableCase, const QString& paragraphsCase)
{
    std::map<std::string, double> tableOpen;
    std::map<std::string, double> paragraphsOpen;
    Figures tableFigures;
    Figures paragraphFigures;
    for (auto _ : state) {
        tableOpen = bench::runChild({ "open", tableCase.toStdString() });
        paragraphsOpen = bench::runChild({ "open", paragraphsCase.toStdString() });
        if (!tableOpen.contains("open_s") || !paragraphsOpen.contains("open_s")) {
            state.SkipWithError("an open case reported nothing");
            return;
        }
        // The keys in this process, after one open of each.
        openWarmUpDocument();
        tableFigures = measure(caseDocument(tableCase), inCell, true);
        paragraphFigures = measure(caseDocument(paragraphsCase), inParagraph, true);
    }
    state.counters["table_open_ms"] = tableOpen["open_s"] * 1000;
    state.counters["paragraphs_open_ms"] = paragraphsOpen["open_s"] * 1000;
    state.counters["open_ratio"] = tableOpen["open_s"] / paragraphsOpen["open_s"];
    state.counters["open_cpu_ratio"] = tableOpen["open_cpu_s"] / paragraphsOpen["open_cpu_s"];
    state.counters["table_first_open_ms"] = tableOpen["first_open_s"] * 1000;
    state.counters["paragraphs_first_open_ms"] = paragraphsOpen["first_open_s"] * 1000;
    state.counters["first_open_ratio"] = tableOpen["first_open_s"] / paragraphsOpen["first_open_s"];
    state.counters["first_open_cpu_ratio"]
        = tableOpen["first_open_cpu_s"] / paragraphsOpen["first_open_cpu_s"];
    // Apart by thread: the main thread styles, lays out and paints; the others read and import.
    state.counters["table_open_main_cpu_ms"] = tableOpen["open_main_cpu_s"] * 1000;
    state.counters["table_open_other_cpu_ms"]
        = (tableOpen["open_cpu_s"] - tableOpen["open_main_cpu_s"]) * 1000;
    state.counters["paragraphs_open_main_cpu_ms"] = paragraphsOpen["open_main_cpu_s"] * 1000;
    state.counters["paragraphs_open_other_cpu_ms"]
        = (paragraphsOpen["open_cpu_s"] - paragraphsOpen["open_main_cpu_s"]) * 1000;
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
    report(state, QStringLiteral("wide"), QStringLiteral("wide-paragraphs"));
}

// Sixty columns of real words against paragraphs of the same bytes: the goal is at most 1.5
// times.
void BM_SixtyColumnsAgainstParagraphs(benchmark::State& state)
{
    report(state, QStringLiteral("real"), QStringLiteral("real-paragraphs"));
}

} // namespace

BENCHMARK(BM_TwoThousandColumnsAgainstParagraphs)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SixtyColumnsAgainstParagraphs)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    // A real window wherever there is a display: the window system's share of each paint is part
    // of what a user waits for, on both sides; offscreen only without one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The heap as the program sets it up: what the import frees serves the styling after it.
    useOneHeapForAllThreads();
    // Settings of a run of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--case" && std::string(argv[2]) == "open")
        return runOpenCase(QString::fromLatin1(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
