// Opening very large files and editing very long paragraphs. Every case runs in a child process
// of its own (this program started again with the case's name), so that each has its own peak
// of resident memory, read from the kernel's high-water mark.
#include "Document/MarkdownFile.h"
#include "Editor/EditorController.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextView.h"
#include "SampleDocument.h"
#include "Support/ProcessMemory.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include "ChildCase.h"
#include "KeystrokeTyping.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

namespace {

using namespace wendroft;
using bench::peakResidentBytes;
using bench::report;
using bench::runChild;

constexpr qint64 kMegabyte = 1024 * 1024;
// How long the window is watched after its first paint, for work that goes on after it.
constexpr int kSettleMs = 3000;
constexpr int kTickMs = 2;
// Letters typed after the opening, for the peak memory once the document is edited.
constexpr int kEditedKeys = 200;

// The longest stretch the main thread did not get back to its event loop, from ticks of a
// short timer.
class BusyWatch : public QObject
{
public:
    BusyWatch()
    {
        m_clock.start();
        m_timer.setInterval(kTickMs);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - m_last - qint64(kTickMs) * 1000000);
            m_last = now;
        });
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    qint64 longestNs = 0;

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
};

// Notes the first paint of the tab's shown editor once its file is in.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(DocumentTab& tab)
        : m_tab(tab)
    { }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_tab.file
            && watched == m_tab.editorVC().activeTextView()->viewport())
            painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    DocumentTab& m_tab;
};

// Both waits sleep until the next event (the busy watch's tick comes every few milliseconds): the
// overload of processEvents with a time limit drops WaitForMoreEvents and would spin, taking a
// core from the threads the opening hands its work to.
void waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Whether the styling of a loaded text has reached its last character.
bool isStyledToTheEnd(const AttributedString& text)
{
    return text.length() > 0 && text.attributes(text.length() - 1).contains(kFontAttribute);
}

// Types kEditedKeys letters in the middle of the tab's text, lets autosave and drafts run, and
// reports the peak memory after them.
void typeAndSave(DocumentTab& tab)
{
    TextView& view = *tab.editorVC().activeTextView();
    view.setFocus();
    view.setSelection(TextSelection::caret(view.textStorage().length() / 2));
    view.scrollRangeToVisible(view.selectedRange());
    // The file read beside the open document to time the reading is the benchmark's own: the
    // peak counts from what the editor holds before the first key.
    bench::resetPeakResident();
    bench::typeLetters(view, kEditedKeys);
    waitUntil([&] { return !tab.isDirty(); }, 120000);
    settle(kSettleMs);
    report("saved", tab.isDirty() ? 0 : 1);
    report("edit_peak_bytes", double(peakResidentBytes()));
}

// Opens the file in a window as the Open command does and reports the time to the first paint,
// the time to read and decode it alone, the peak memory and the longest busy stretch; with
// rich, then switches the tab to the rich editor; with edit, then types into it.
int runOpen(const QString& path, bool rich, bool edit)
{
    WorkspaceWindowController window;
    window.window()->resize(1100, 760);
    window.window()->show();
    QApplication::processEvents();
    DocumentTab& tab = window.current();
    PaintWatch watch(tab);
    tab.editorVC().editor().textView()->viewport()->installEventFilter(&watch);
    tab.editorVC().source().textView()->viewport()->installEventFilter(&watch);
    BusyWatch busy;

    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, &window, [&] { window.openFile(path); });
    waitUntil([&] { return watch.painted; }, 120000);
    const double paint = double(timer.nsecsElapsed()) / 1e9;
    if (rich) {
        watch.painted = false;
        tab.editorVC().setSourceMode(false);
        waitUntil([&] { return !tab.editorVC().isSourceMode() && watch.painted; }, 120000);
        report("rich_switch_s", double(timer.nsecsElapsed()) / 1e9 - paint);
        // The text past the first screen is styled after the paint, once the baseline capture is
        // done: the peak comes with it, however long a loaded machine takes to get there.
        waitUntil(
            [&] { return isStyledToTheEnd(tab.editorVC().editor().storage().text()); }, 120000);
    }
    settle(kSettleMs);
    report("peak_bytes", double(peakResidentBytes()));
    report("paint_s", paint);
    report("longest_busy_ms", double(busy.longestNs) / 1e6);
    if (!rich) {
        QElapsedTimer read;
        read.start();
        const auto file = MarkdownFile::read(path);
        report("read_s", double(read.nsecsElapsed()) / 1e9);
        report("read_ok", file.has_value() ? 1 : 0);
    }
    if (edit)
        typeAndSave(tab);
    return 0;
}

// Prose hard-wrapped at 80 columns: the rich editor joins it into one paragraph.
QString proseParagraph(qint64 bytes)
{
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over a lazy dog while seven wizards quietly judge "
        "boxing matches and editors keep long paragraphs light to type in")
                                         .split(u' ');
    QString text;
    int column = 0;
    for (int i = 0; text.size() < bytes; ++i) {
        const QString& word = words[(i * 7) % words.size()];
        if (column > 0 && column + 1 + word.size() > 80) {
            text += u'\n';
            column = 0;
        } else if (column > 0) {
            text += u' ';
            ++column;
        }
        text += word;
        column += int(word.size());
    }
    return text + u'\n';
}

// Keystrokes in the middle of one paragraph of the rich editor.
int runKeystroke(qint64 bytes, int keystrokes)
{
    EditorController controller(&MarkdownTextView::make);
    TextView& view = *controller.textView();
    view.resize(1000, 700);
    view.show();
    controller.load(proseParagraph(bytes));
    const qsizetype middle = controller.storage().string().indexOf(u' ', bytes / 2);
    view.setFocus();
    view.setSelection(TextSelection::caret(int(middle) + 1));
    view.scrollRangeToVisible(view.selectedRange());
    QApplication::processEvents();
    const qint64 ns = bench::typeLetters(view, keystrokes);
    report("ns_per_key", double(ns) / keystrokes);
    report("peak_bytes", double(peakResidentBytes()));
    return 0;
}

int runCase(const QStringList& arguments)
{
    const QString& name = arguments.at(0);
    if (name == QLatin1String("open") || name == QLatin1String("edit"))
        return runOpen(arguments.at(1), false, name == QLatin1String("edit"));
    if (name == QLatin1String("rich"))
        return runOpen(arguments.at(1), true, true);
    if (name == QLatin1String("keystroke"))
        return runKeystroke(arguments.at(1).toLongLong(), arguments.at(2).toInt());
    return 2;
}

bool writeFile(const QString& path, const std::function<void(QFile&)>& write)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    write(file);
    return file.error() == QFile::NoError;
}

struct Files
{
    QTemporaryDir folder;
    QString markdown50 = folder.filePath(QStringLiteral("large.md"));
    QString line20 = folder.filePath(QStringLiteral("line.md"));
    QString binary = folder.filePath(QStringLiteral("binary.md"));
    QString markdown5 = folder.filePath(QStringLiteral("five.md"));

    Files()
    {
        const QByteArray sample = bench::sampleDocument().toUtf8();
        const auto repeat = [&](qint64 size) {
            return [&sample, size](QFile& file) {
                for (qint64 written = 0; written < size; written += sample.size())
                    file.write(sample);
            };
        };
        writeFile(markdown50, repeat(50 * kMegabyte));
        writeFile(markdown5, repeat(5 * kMegabyte));
        writeFile(line20, [](QFile& file) {
            const QByteArray words = "words on one single line that never ends ";
            for (qint64 written = 0; written < 20 * kMegabyte; written += words.size())
                file.write(words);
        });
        writeFile(binary, [](QFile& file) {
            std::mt19937 random(151);
            QByteArray bytes(151 * 1024, Qt::Uninitialized);
            for (char& byte : bytes)
                byte = char(random() & 0xff);
            file.write(bytes);
        });
    }
};

Files& files()
{
    static Files instance;
    return instance;
}

double sizeOf(const QString& path)
{
    return double(QFileInfo(path).size());
}

void reportOpen(benchmark::State& state, const QString& path, const std::string& suffix)
{
    const auto values = runChild({ "edit", path.toStdString() });
    if (!values.contains("read_s") || !values.contains("edit_peak_bytes")) {
        state.SkipWithError("the case did not finish");
        return;
    }
    state.counters["paint_s"] = values.at("paint_s");
    state.counters["read_s"] = values.at("read_s");
    state.counters["peak_mb"] = values.at("peak_bytes") / double(kMegabyte);
    state.counters["longest_busy_ms"] = values.at("longest_busy_ms");
    state.counters["paint_to_read_" + suffix] = values.at("paint_s") / values.at("read_s");
    state.counters["memory_to_size_" + suffix] = values.at("peak_bytes") / sizeOf(path);
    state.counters["edit_peak_mb"] = values.at("edit_peak_bytes") / double(kMegabyte);
    state.counters["edited_memory_to_size_" + suffix] = values.at("edit_peak_bytes") / sizeOf(path);
    state.counters["edit_saved"] = values.at("saved");
}

// A 50 MB Markdown document opened in the editor pane, then edited (goals: paint_to_read_50mb,
// memory_to_size_50mb and edited_memory_to_size_50mb at most 3, 4 and 4).
void BM_Open50MB(benchmark::State& state)
{
    for (auto _ : state)
        reportOpen(state, files().markdown50, "50mb");
}
BENCHMARK(BM_Open50MB)->Iterations(1)->Unit(benchmark::kMillisecond);

// One line of 20 MB, then edited (goals: paint_to_read_line, memory_to_size_line and
// edited_memory_to_size_line at most 3, 4 and 4).
void BM_OpenSingleLine(benchmark::State& state)
{
    for (auto _ : state)
        reportOpen(state, files().line20, "line");
}
BENCHMARK(BM_OpenSingleLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 151 KB binary file: the longest stretch the main thread is busy (goal: at most 50 ms).
void BM_OpenBinary(benchmark::State& state)
{
    for (auto _ : state) {
        const auto values = runChild({ "open", files().binary.toStdString() });
        if (!values.contains("longest_busy_ms")) {
            state.SkipWithError("the case did not finish");
            return;
        }
        state.counters["paint_s"] = values.at("paint_s");
        state.counters["binary_longest_busy_ms"] = values.at("longest_busy_ms");
    }
}
BENCHMARK(BM_OpenBinary)->Iterations(1)->Unit(benchmark::kMillisecond);

// A keystroke in a 1 MB paragraph of the rich editor against one in a 1 KB paragraph (goal:
// long_paragraph_keystroke_ratio at most 3). The machine's pace drifts between children, so the
// pair runs three times, back to back, and the middle ratio is reported.
void BM_LongParagraphKeystroke(benchmark::State& state)
{
    constexpr int kRounds = 3;
    for (auto _ : state) {
        std::vector<std::pair<double, double>> rounds; // (small, large) nanoseconds per key
        for (int round = 0; round < kRounds; ++round) {
            const auto small = runChild({ "keystroke", std::to_string(1024), "200" });
            const auto large = runChild({ "keystroke", std::to_string(kMegabyte), "50" });
            if (!small.contains("ns_per_key") || !large.contains("ns_per_key")) {
                state.SkipWithError("the case did not finish");
                return;
            }
            rounds.emplace_back(small.at("ns_per_key"), large.at("ns_per_key"));
        }
        std::sort(rounds.begin(), rounds.end(),
            [](const auto& a, const auto& b) { return a.second / a.first < b.second / b.first; });
        const auto [small, large] = rounds.at(kRounds / 2);
        state.counters["small_us_per_key"] = small / 1000;
        state.counters["large_us_per_key"] = large / 1000;
        state.counters["long_paragraph_keystroke_ratio"] = large / small;
        state.counters["lowest_ratio"] = rounds.front().second / rounds.front().first;
        state.counters["highest_ratio"] = rounds.back().second / rounds.back().first;
    }
}
BENCHMARK(BM_LongParagraphKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 5 MB document switched to the rich editor, then edited: its peak memory against its size
// (goals: rich_memory_to_size_5mb and rich_edited_memory_to_size_5mb at most 40).
void BM_RichMemory5MB(benchmark::State& state)
{
    for (auto _ : state) {
        const auto values = runChild({ "rich", files().markdown5.toStdString() });
        if (!values.contains("rich_switch_s") || !values.contains("edit_peak_bytes")) {
            state.SkipWithError("the case did not finish");
            return;
        }
        state.counters["rich_switch_s"] = values.at("rich_switch_s");
        state.counters["peak_mb"] = values.at("peak_bytes") / double(kMegabyte);
        state.counters["rich_memory_to_size_5mb"]
            = values.at("peak_bytes") / sizeOf(files().markdown5);
        state.counters["edit_peak_mb"] = values.at("edit_peak_bytes") / double(kMegabyte);
        state.counters["rich_edited_memory_to_size_5mb"]
            = values.at("edit_peak_bytes") / sizeOf(files().markdown5);
        state.counters["edit_saved"] = values.at("saved");
    }
}
BENCHMARK(BM_RichMemory5MB)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::string(argv[1]) == "--case") {
        // The heap as the program sets it up.
        useOneHeapForAllThreads();
        // Settings of a run of its own, never the user's.
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        // The web engine of the rich editor's pictures, in the render helper this case starts,
        // refuses to start as root with its sandbox.
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QApplication app(argc, argv);
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments.push_back(QString::fromLocal8Bit(argv[i]));
        return runCase(arguments);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
