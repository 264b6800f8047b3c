#include "Platform/Text/TextView.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/WorkspaceWindowController.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

namespace {

using namespace wendroft;

// Typing in bursts, as a person does: keys 25 ms apart, then a pause long enough for everything
// the window coalesces after a change (restyle, statistics, outline, draft, autosave) to run.
constexpr int kBursts = 8;
constexpr int kKeysPerBurst = 10;
constexpr int kKeyIntervalMs = 25;
constexpr int kPauseMs = 1200;

// Markdown of about the given size: headings, prose with inline syntax, lists and fenced code.
QString makeDocument(int bytes)
{
    const QString section = QStringLiteral(
        "## Section\n\n"
        "Some **bold** and *italic* text with `code`, a [link](https://example.org) and more "
        "words that wrap across the column of the source editor.\n\n"
        "- [ ] a task\n- [x] a done task\n    1. nested\n\n"
        "```json\n{\"key\": \"value\", \"number\": 42}\n```\n\n");
    QString text = QStringLiteral("# Document\n\n");
    text.reserve(bytes + section.size());
    while (text.size() < bytes) // the text is ASCII: one unit is one byte
        text += section;
    return text;
}

qint64 cpuNanoseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Lets the event loop run (timers, queued results, paints) for the given wall time, sleeping
// while it has nothing to do.
void runFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void waitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        runFor(10);
}

// Waits until the main thread idles: the opening's own work (the idle layout that refines the
// estimated heights of a long text) is not the keystrokes'.
void settle()
{
    constexpr int kWindowMs = 500;
    constexpr qint64 kIdleNs = 10'000'000; // 2 % of the window
    qint64 before = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
    for (;;) {
        runFor(kWindowMs);
        const qint64 now = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
        if (now - before < kIdleNs)
            return;
        before = now;
    }
}

struct Cost
{
    double mainThread = 0; // ns of the main thread's CPU per keystroke
    double process = 0; // ns of all threads' CPU per keystroke
};

// Types letters into the widget with the keyboard focus, counting the CPU spent on the main
// thread (and on all threads) from the first key until the work coalesced after the last has run.
Cost typeInBursts(QWidget& target)
{
    const qint64 thread = cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const qint64 process = cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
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
    return { double(cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID) - thread) / typed,
        double(cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - process) / typed };
}

// The caret goes into a word in the middle of the text, shown on screen.
int middleWord(const QString& text)
{
    return int(text.indexOf(u"words", text.size() / 2));
}

// A keystroke in the source mode of a document window: the editor pane with its statistics,
// the outline panel, drafts and autosave of a file on disk, as the window wires them.
Cost windowKeystroke(const QString& text, const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.size())
        return {};
    file.close();

    WorkspaceWindowController window;
    window.window()->resize(1100, 760);
    window.window()->show();
    window.panes().setOutlineVisible(true);
    QApplication::processEvents();
    DocumentTab& tab = window.current();
    window.openFile(path);
    waitUntil([&] {
        return tab.file && tab.residentEditor
            && tab.residentEditor->activeTextView()->textStorage().length() > 0;
    });
    EditorViewController& pane = tab.editorVC();
    if (!pane.isSourceMode()) {
        pane.setSourceMode(true);
        waitUntil([&] { return pane.isSourceMode(); });
    }
    TextView& view = *pane.activeTextView();
    view.setFocus();
    view.setSelection(TextSelection::caret(middleWord(text)));
    view.scrollRangeToVisible(view.selectedRange());
    settle();
    return typeInBursts(view);
}

Cost plainTextEditKeystroke(const QString& text)
{
    QPlainTextEdit edit;
    edit.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit.resize(1100, 760);
    edit.setPlainText(text);
    edit.show();
    edit.setFocus();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(middleWord(text));
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    settle();
    return typeInBursts(*edit.viewport());
}

// Keystrokes in source mode of a 5 MB document against a 20 KB one and against QPlainTextEdit on
// the same 5 MB text. The costs are the main thread's CPU time, coalesced work included; the
// process's CPU time (the work handed to other threads too) is shown beside them.
void BM_SourceKeystroke(benchmark::State& state)
{
    const QString small = makeDocument(20 * 1024);
    const QString huge = makeDocument(5 * 1024 * 1024);
    QTemporaryDir folder;
    for (auto _ : state) {
        const Cost smallCost = windowKeystroke(small, folder, QStringLiteral("small.md"));
        const Cost hugeCost = windowKeystroke(huge, folder, QStringLiteral("huge.md"));
        const Cost plainCost = plainTextEditKeystroke(huge);
        state.counters["small_us_per_key"] = smallCost.mainThread / 1000;
        state.counters["huge_us_per_key"] = hugeCost.mainThread / 1000;
        state.counters["plaintextedit_us_per_key"] = plainCost.mainThread / 1000;
        state.counters["small_process_us_per_key"] = smallCost.process / 1000;
        state.counters["huge_process_us_per_key"] = hugeCost.process / 1000;
        state.counters["huge_to_small"] = hugeCost.mainThread / smallCost.mainThread;
        state.counters["huge_to_plaintextedit"] = hugeCost.mainThread / plainCost.mainThread;
    }
}
BENCHMARK(BM_SourceKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings, drafts and recent files of a run of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
