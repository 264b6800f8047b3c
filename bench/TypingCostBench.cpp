// What typing costs the whole process, all its threads, as documents grow: keystrokes in source
// mode of a document window (drafts, autosave, outline and statistics at work; in a second case
// the accessibility layer too) against the same in a 20 KB document and in a bare QPlainTextEdit
// holding the same text. Every case runs in a child process of its own.
#include "ChildCase.h"
#include "Platform/Text/TextView.h"
#include "SampleDocument.h"
#include "Support/ProcessMemory.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/SidePanes.h"
#include "Workspace/WorkspaceWindowController.h"

#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>

#include <sys/resource.h>

namespace {

using namespace wendroft;
using bench::report;
using bench::runChild;

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = 1024 * kKilobyte;

// Typing in bursts, as a person does: keys 25 ms apart, then a pause long enough for everything
// the window coalesces after a change (restyle, statistics, outline, draft, autosave) to run.
constexpr int kBursts = 8;
constexpr int kKeysPerBurst = 10;
constexpr int kKeyIntervalMs = 25;
constexpr int kPauseMs = 1500;

// CPU time of all the process's threads, user and system, in nanoseconds.
qint64 processNanoseconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& time) {
        return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

qint64 threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Lets the event loop run for the given wall time, sleeping while it has nothing to do.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        runFor(10);
    }
    return true;
}

// Waits until the whole process idles: the opening's own work (reading, copying ahead, the idle
// layout of a long text) is not the keystrokes'.
void settle()
{
    constexpr int kWindowMs = 500;
    constexpr qint64 kIdleNs = 15'000'000; // 3 % of the window
    qint64 before = processNanoseconds();
    for (int round = 0; round < 240; ++round) {
        runFor(kWindowMs);
        const qint64 now = processNanoseconds();
        if (now - before < kIdleNs)
            return;
        before = now;
    }
}

// Types letters into target in bursts and reports the CPU of the process and of the main thread
// per key, from the first key until the work coalesced after the last has run and done says so.
void typeInBursts(
    QWidget& target, const std::function<bool()>& done = [] { return true; })
{
    const qint64 thread = threadNanoseconds();
    const qint64 process = processNanoseconds();
    int typed = 0;
    for (int burst = 0; burst < kBursts; ++burst) {
        for (int key = 0; key < kKeysPerBurst; ++key, ++typed) {
            const QString c(QChar(u'a' + typed % 26));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A + typed % 26, Qt::NoModifier, c);
            QApplication::sendEvent(&target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + typed % 26, Qt::NoModifier, c);
            QApplication::sendEvent(&target, &release);
            runFor(kKeyIntervalMs);
        }
        runFor(kPauseMs);
    }
    waitUntil(done, 60000);
    report("process_ns_per_key", double(processNanoseconds() - process) / typed);
    report("thread_ns_per_key", double(threadNanoseconds() - thread) / typed);
    report("peak_bytes", double(bench::peakResidentBytes()));
}

// Typing in the source mode of a document window on a file on disk, as the window wires it: the
// editor pane with its statistics, the outline panel, drafts and autosave.
int runWindow(const QString& path)
{
    WorkspaceWindowController window;
    window.window()->resize(1100, 760);
    window.window()->show();
    window.panes().setOutlineVisible(true);
    QApplication::processEvents();
    DocumentTab& tab = window.current();
    window.openFile(path);
    if (!waitUntil([&] {
            return tab.file && tab.residentEditor
                && tab.residentEditor->activeTextView()->textStorage().length() > 0;
        }))
        return 1;
    EditorViewController& pane = tab.editorVC();
    if (!pane.isSourceMode()) {
        pane.setSourceMode(true);
        waitUntil([&] { return pane.isSourceMode(); });
    }
    TextView& view = *pane.activeTextView();
    view.setFocus();
    view.setSelection(TextSelection::caret(view.textStorage().length() / 2));
    view.scrollRangeToVisible(view.selectedRange());
    settle();
    typeInBursts(view, [&] { return !tab.isDirty(); });
    report("saved", tab.isDirty() ? 0 : 1);
    return 0;
}

int runPlainTextEdit(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QPlainTextEdit edit;
    edit.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit.resize(1100, 760);
    edit.setPlainText(QString::fromUtf8(file.readAll()));
    file.close();
    edit.show();
    edit.setFocus();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    settle();
    typeInBursts(*edit.viewport());
    return 0;
}

// What a screen reader asks after each change it hears, to speak it: the character, the word and
// the line at the caret.
void readAtCaret(QAccessibleEvent* event)
{
    const QAccessible::Event type = event->type();
    if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved
        && type != QAccessible::TextUpdated && type != QAccessible::TextCaretMoved)
        return;
    QAccessibleInterface* accessible = event->accessibleInterface();
    QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
    if (!text)
        return;
    const int caret = text->cursorPosition();
    for (const auto boundary :
        { QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary }) {
        int start = 0;
        int end = 0;
        text->textAtOffset(caret, boundary, &start, &end);
    }
}

// As when a screen reader listens: the events are made, and the reader reads around the caret.
// Qt makes none without a platform bridge (the offscreen platform has none): run these cases on
// a display, with the accessibility bus up and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1.
bool listenAsAScreenReader()
{
    QAccessible::installUpdateHandler(readAtCaret);
    // The bridge turns on once it has found the bus.
    if (!waitUntil([] { return QAccessible::isActive(); }, 20000)) {
        std::fputs("accessibility is off: run on a display with the accessibility bus\n", stderr);
        return false;
    }
    return true;
}

int runCase(const QStringList& arguments)
{
    const QString& name = arguments.at(0);
    if (name == QLatin1String("window"))
        return runWindow(arguments.at(1));
    if (name == QLatin1String("accessible"))
        return listenAsAScreenReader() ? runWindow(arguments.at(1)) : 3;
    if (name == QLatin1String("plain"))
        return runPlainTextEdit(arguments.at(1));
    if (name == QLatin1String("plain_accessible"))
        return listenAsAScreenReader() ? runPlainTextEdit(arguments.at(1)) : 3;
    return 2;
}

struct Files
{
    QTemporaryDir folder;
    QString small = folder.filePath(QStringLiteral("small.md"));
    QString five = folder.filePath(QStringLiteral("five.md"));
    QString fifty = folder.filePath(QStringLiteral("fifty.md"));

    Files()
    {
        const QByteArray sample = bench::sampleDocument().toUtf8();
        write(small, sample.left(20 * kKilobyte));
        write(five, sample, 5 * kMegabyte);
        write(fifty, sample, 50 * kMegabyte);
    }

    static void write(const QString& path, const QByteArray& unit, qint64 size = 0)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        qint64 written = 0;
        do
            written += file.write(unit);
        while (written < size);
    }
};

Files& files()
{
    static Files instance;
    return instance;
}

// Copies a file so that each case types into a text no earlier case saved.
QString fresh(const QString& path, const char* name)
{
    const QString copy = files().folder.filePath(QString::fromLatin1(name));
    QFile::remove(copy);
    QFile::copy(path, copy);
    return copy;
}

// The CPU per key of every case, in microseconds, keyed by the case's name.
std::map<std::string, double> perKey(benchmark::State& state,
    const std::vector<std::pair<std::string, std::vector<std::string>>>& cases)
{
    std::map<std::string, double> costs;
    for (const auto& [name, arguments] : cases) {
        const auto values = runChild(arguments);
        if (!values.contains("process_ns_per_key")) {
            state.SkipWithError(("the case " + name + " did not finish").c_str());
            return {};
        }
        costs[name] = values.at("process_ns_per_key") / 1000;
        state.counters[name + "_process_us_per_key"] = costs[name];
        state.counters[name + "_thread_us_per_key"] = values.at("thread_ns_per_key") / 1000;
        state.counters[name + "_peak_mb"] = values.at("peak_bytes") / double(kMegabyte);
    }
    return costs;
}

// Types into the three sizes in the given mode ("window" or "accessible") and into bare
// QPlainTextEdits in theirs ("plain" or "plain_accessible"), naming the copies it types into with
// the given letters.
void measureTypingCost(benchmark::State& state, const std::string& mode,
    const std::string& plainMode, const char* names[3])
{
    for (auto _ : state) {
        const auto costs = perKey(state,
            { { "small", { mode, fresh(files().small, names[0]).toStdString() } },
                { "five", { mode, fresh(files().five, names[1]).toStdString() } },
                { "plain_five", { plainMode, files().five.toStdString() } },
                { "fifty", { mode, fresh(files().fifty, names[2]).toStdString() } },
                { "plain_fifty", { plainMode, files().fifty.toStdString() } } });
        if (costs.empty())
            return;
        state.counters["huge_to_small_5mb"] = costs.at("five") / costs.at("small");
        state.counters["huge_to_plaintextedit_5mb"] = costs.at("five") / costs.at("plain_five");
        state.counters["huge_to_plaintextedit_50mb"] = costs.at("fifty") / costs.at("plain_fifty");
    }
}

// Source mode (goals: huge_to_small_5mb at most 3, huge_to_plaintextedit_5mb at most 2,
// huge_to_plaintextedit_50mb at most 4).
void BM_TypingProcessCost(benchmark::State& state)
{
    const char* names[3] = { "a.md", "b.md", "c.md" };
    measureTypingCost(state, "window", "plain", names);
}
BENCHMARK(BM_TypingProcessCost)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same as when a screen reader listens, to the window and to the QPlainTextEdits alike: the
// accessibility layer makes its events and the reader reads the character, word and line at the
// caret after each (same goals).
void BM_TypingProcessCostAccessible(benchmark::State& state)
{
    const char* names[3] = { "d.md", "e.md", "f.md" };
    measureTypingCost(state, "accessible", "plain_accessible", names);
}
BENCHMARK(BM_TypingProcessCostAccessible)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::string(argv[1]) == "--case") {
        useOneHeapForAllThreads();
        // Settings, drafts and recent files of a run of its own, never the user's.
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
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
