/*
 * Compares the cost of typing 500 letters into the editor with a large document, into the editor
 * with a small one, and into a QPlainTextEdit with the large one. Each run builds a fresh widget
 * of the same size, places the caret in a prose paragraph, lets pending events finish and then
 * hands over to a shared typing helper. The returned costs become times per key and ratios.
 */
#include "Editor/EditorController.h"
#include "EditorView/MarkdownTextView.h"

#include "KeystrokeTyping.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace wendroft;

constexpr int kLargeBytes = 500 * 1024;
constexpr int kSmallBytes = 1024;
constexpr int kKeystrokes = 500;

// Markdown of about bytes: sections of a heading, styled prose, a list and a quote.
QString makeMarkdown(int bytes)
{
    const QString section = QStringLiteral(
        "## A section heading\n\n"
        "Typing in the middle of a long document should cost about what it costs in a short "
        "one, with **bold**, *italic* and `code` spans and a [link](https://example.org).\n\n"
        "- first item of a list\n- second item with more words in it\n\n"
        "> a quoted paragraph that wraps onto a second line in a column of ordinary width\n\n");
    QString markdown;
    // A section is added only while it still fits, so the target is not exceeded: at 329 bytes
    // each, three sections (987 bytes) fit into 1,024 and a fourth would not. A target below one
    // section still yields one.
    while (markdown.toUtf8().size() + section.toUtf8().size() <= bytes)
        markdown += section;
    if (markdown.isEmpty())
        markdown = section;
    return markdown;
}

// Keystrokes into the prose paragraph nearest the middle of the document.
qint64 typeIntoEditor(const QString& markdown)
{
    EditorController controller(&MarkdownTextView::make);
    TextView& view = *controller.textView();
    view.resize(1000, 700);
    view.show();
    controller.load(markdown);
    const QString& text = controller.storage().string();
    // Starting 400 characters short of the middle lets the search find a paragraph that begins
    // before it. The 10 added below skip "Typing in ", so typing happens inside the line.
    const qsizetype middle = text.indexOf(QStringLiteral("Typing in"), text.size() / 2 - 400);
    view.setFocus();
    view.setSelection(TextSelection::caret(int(middle) + 10));
    view.scrollRangeToVisible(view.selectedRange());
    // Work left over from showing, resizing and scrolling is handled here, so that it does not
    // fall into the first keystrokes.
    QApplication::processEvents();
    return bench::typeLetters(view, kKeystrokes);
}

qint64 typeIntoPlainTextEdit(const QString& markdown)
{
    QPlainTextEdit plain;
    plain.setPlainText(markdown);
    plain.resize(1000, 700);
    plain.show();
    QTextCursor cursor = plain.textCursor();
    // This widget holds the Markdown source and not the imported text, so the position is searched
    // for in the source itself.
    cursor.setPosition(int(markdown.indexOf(QStringLiteral("Typing in"), markdown.size() / 2)));
    plain.setTextCursor(cursor);
    plain.ensureCursorVisible();
    plain.setFocus();
    QApplication::processEvents();
    return bench::typeLetters(plain, kKeystrokes);
}

// One keystroke's whole cost (key event, storage edit, restyle, relayout, repaint) in a 500 KB
// document against a 1 KB one (goal: at most 1.5) and against QPlainTextEdit holding the same
// 500 KB (goal: at most 2).
void BM_EditingKeystroke(benchmark::State& state)
{
    const QString large = makeMarkdown(kLargeBytes);
    const QString small = makeMarkdown(kSmallBytes);
    for (auto _ : state) {
        const qint64 smallCost = typeIntoEditor(small);
        const qint64 largeCost = typeIntoEditor(large);
        const qint64 plainCost = typeIntoPlainTextEdit(large);
        // The costs are totals in nanoseconds: 100,000,000 over 500 keys is 200,000 each, or 200
        // microseconds. The ratios below need no such division, as all three runs type the same
        // number of keys.
        state.counters["large_us_per_key"] = double(largeCost) / kKeystrokes / 1000;
        state.counters["small_us_per_key"] = double(smallCost) / kKeystrokes / 1000;
        state.counters["plaintextedit_us_per_key"] = double(plainCost) / kKeystrokes / 1000;
        state.counters["large_to_small"] = double(largeCost) / double(smallCost);
        state.counters["to_plaintextedit"] = double(largeCost) / double(plainCost);
    }
}
// The benchmark's own time also includes building the widgets and loading the text; the figures
// per key are in the counters.
BENCHMARK(BM_EditingKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is chosen only if the caller named none and no X display is set. With
    // a display, the widgets open as real windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
