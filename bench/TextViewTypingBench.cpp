/*
 * Times the same burst of letters typed at the midpoint of one long text in two editors, one after
 * the other on the main thread. The text is built once, before the timed loop; each pass then
 * wires up storage, layout manager and container, types into the view, tears it down, and repeats
 * the typing in Qt's own widget. The results come out as counters.
 */
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/UndoManager.h"

#include "KeystrokeTyping.h"

#include <QApplication>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

namespace {

using namespace wendroft;

constexpr int kDocumentBytes = 500 * 1024;
constexpr int kKeystrokes = 1000;

// About 500 KB of prose in paragraphs of a few wrapped lines.
QString makeDocument()
{
    const QString paragraph = QStringLiteral(
        "Typing into the middle of a long document should cost about the same as typing into a "
        "short one, because only the paragraph under the caret is laid out again.\n");
    QString text;
    // The paragraph is 159 ASCII bytes, so 3,220 copies reach 511,980 and one more ends the loop
    // at 512,139, always on a whole paragraph.
    while (text.toUtf8().size() < kDocumentBytes)
        text += paragraph;
    return text;
}

// One run types 1,000 characters into the middle of the document, first in our view, then in
// a QPlainTextEdit holding the same text, and reports both per-keystroke costs and their ratio.
void BM_TypingIntoTheMiddle(benchmark::State& state)
{
    const QString text = makeDocument();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    for (auto _ : state) {
        TextStorage storage;
        LayoutManager layoutManager;
        TextContainer container(QSizeF(700, TextContainer::kUnlimited));
        layoutManager.setTextStorage(&storage);
        layoutManager.setTextContainer(&container);
        storage.setAttributedString(AttributedString(text, { { kFontAttribute, font } }));
        UndoManager undo(storage);
        // The inner scope destroys the view while the storage, layout manager, container and undo
        // manager it uses are still alive.
        qint64 ours = 0;
        {
            TextView view(storage, layoutManager, container);
            view.undoRecording().setManager(&undo);
            view.resize(800, 600);
            view.show();
            view.setSelection(TextSelection::caret(int(text.size() / 2)));
            view.scrollRangeToVisible(view.selectedRange());
            // Runs the pending show, resize and paint events now, so the first keystroke is not
            // charged for them.
            QApplication::processEvents();
            ours = bench::typeLetters(view, kKeystrokes);
        }
        layoutManager.setTextStorage(nullptr);

        QPlainTextEdit plain;
        plain.setFont(font);
        plain.setPlainText(text);
        plain.resize(800, 600);
        plain.show();
        QTextCursor cursor = plain.textCursor();
        cursor.setPosition(int(text.size() / 2));
        plain.setTextCursor(cursor);
        plain.ensureCursorVisible();
        QApplication::processEvents();
        const qint64 baseline = bench::typeLetters(plain, kKeystrokes);

        // Nanoseconds over all keys become microseconds for one: 50,000,000 / 1000 / 1000 gives
        // 50.
        state.counters["textview_us_per_key"] = double(ours) / kKeystrokes / 1000;
        state.counters["qplaintextedit_us_per_key"] = double(baseline) / kKeystrokes / 1000;
        state.counters["ratio"] = double(ours) / double(baseline);
    }
}
// The time printed in milliseconds also covers building both editors; only the counters isolate
// typing.
BENCHMARK(BM_TypingIntoTheMiddle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform while QApplication is constructed, so this must come first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
