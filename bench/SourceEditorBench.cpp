#include "Workspace/SourceEditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

using namespace wendroft;

constexpr int kKeystrokes = 300;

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
    while (text.toUtf8().size() < bytes)
        text += section;
    return text;
}

// Types into the middle of a loaded document as the window system would, each keystroke
// followed by its repaint and by the restyle a pause in typing would run.
qint64 nanosecondsPerKeystroke(const QString& text)
{
    SourceEditor editor;
    editor.setText(text);
    SourceTextView& view = *editor.textView();
    view.resize(1000, 800);
    view.show();
    view.setSelection(TextSelection::caret(int(text.indexOf(u"words", text.size() / 2))));
    view.scrollRangeToVisible(view.selectedRange());
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kKeystrokes; ++i) {
        const QString c(QChar(u'a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, c);
        QApplication::sendEvent(&view, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, c);
        QApplication::sendEvent(&view, &release);
        QApplication::processEvents();
        editor.restyleNow();
    }
    return timer.nsecsElapsed() / kKeystrokes;
}

// A keystroke in a 2 MB source document against one in a 20 KB document. The large one is past
// the colouring limit, so it is never styled; the small one is restyled line by line.
void BM_KeystrokeLargeToSmall(benchmark::State& state)
{
    const QString small = makeDocument(20 * 1024);
    const QString large = makeDocument(2 * 1024 * 1024);
    for (auto _ : state) {
        const qint64 smallCost = nanosecondsPerKeystroke(small);
        const qint64 largeCost = nanosecondsPerKeystroke(large);
        state.counters["small_us_per_key"] = double(smallCost) / 1000;
        state.counters["large_us_per_key"] = double(largeCost) / 1000;
        state.counters["large_to_small"] = double(largeCost) / double(smallCost);
    }
}
BENCHMARK(BM_KeystrokeLargeToSmall)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
