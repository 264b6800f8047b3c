/*
 * Times the drawing of one 760 by 1000 screen from a large styled document against the same from a
 * small one. Each editor imports its Markdown, restyles it and lays out the screen while it is
 * being constructed, so the timed part is the draw call alone. Both editors paint into one shared
 * image, and the sums of their times become a ratio.
 */
#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/BlockStyler.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace wendroft;

namespace {

using Clock = std::chrono::steady_clock;

const QString kUnitMarker = QStringLiteral("Unit paragraph ");

// One unit of every decorated kind: callouts nested, quotes, lists, a code block and a table.
QString unit(int n)
{
    return QStringLiteral(
        "# Heading %1\n\n%2%1 with **bold**, `code`, <kbd>K</kbd> and <mark>marked</mark> text.\n\n"
        "- item one\n  - item two\n    - [x] done item\n1. first\n2. second\n\n"
        "> A quote long enough to wrap onto a second line inside the bar of the quote block.\n\n"
        "> [!NOTE]\n> A note.\n>\n> > [!WARNING]\n> > A warning inside.\n\n"
        "| Name | Size |\n|:-----|-----:|\n| a.md | 12 |\n| b.md | 40 |\n\n"
        "```python\ndef f(x):\n    return x * 2  # twice\n```\n\n")
        .arg(n)
        .arg(kUnitMarker);
}

QString mixedDocument(qsizetype bytes)
{
    QString text;
    // The length is checked in UTF-8 bytes before each addition, so the text ends with a complete
    // unit and may run slightly past the target.
    for (int n = 0; text.toUtf8().size() < bytes; ++n)
        text += unit(n);
    return text;
}

struct Editor
{
    explicit Editor(const QString& markdown)
    {
        // The manager is connected to its container and storage before the text arrives, and the
        // styler is told the container's width before it restyles.
        manager.setTextContainer(&container);
        manager.setTextStorage(&storage);
        storage.setAttributedString(MarkdownImporter().importDocument(markdown).content);
        styler.setContainerWidth(container.width());
        styler.restyle(
            storage, { 0, storage.length() }, std::nullopt, BlockStyler::Neighbors::Excluded);
        // A screenful starting at the middle unit, laid out before anything is timed.
        const QString string = storage.string();
        // The number of units follows from the byte target and is not passed in, so the markers in
        // the imported text are counted. Each search starts one past the last hit, or it would
        // find the same marker forever.
        int units = 0;
        for (qsizetype i = string.indexOf(kUnitMarker); i >= 0;
             i = string.indexOf(kUnitMarker, i + 1))
            ++units;
        const int middle = int(string.indexOf(kUnitMarker + QString::number(units / 2) + u' '));
        const qreal top = manager.lineFragmentRect(middle).top();
        screen = QRectF(0, top, 760, 1000);
        manager.ensureLayout(screen);
        // The negative origin moves the document up: with a top of 5000, what lies at height 5000
        // is drawn at 0 on the canvas.
        context.origin = QPointF(0, -top);
        context.selectionColor = QColor(180, 210, 250);
        context.selection = TextRange { middle, 200 };
    }
    Clock::duration paint(QImage& canvas)
    {
        // The painter is set up before the clock starts and ends after the result is computed, so
        // neither is counted. The canvas is not cleared, and each paint goes over the one before.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto start = Clock::now();
        manager.draw(painter, QRectF(0, 0, screen.width(), screen.height()), context);
        return Clock::now() - start;
    }

    // Members are destroyed in reverse order, so the manager goes before the storage and container
    // whose addresses it was given. Keep it declared after them.
    TextStorage storage;
    TextContainer container { QSizeF(760, TextContainer::kUnlimited) };
    BlockStyler styler;
    EditorLayoutManager manager;
    QRectF screen;
    PaintContext context;
};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// One screenful in the middle of a 500 KB document against the same blocks in a 5 KB one.
void BM_ScreenPaint(benchmark::State& state)
{
    Editor large(mixedDocument(500 * 1024));
    Editor small(mixedDocument(5 * 1024));
    // The canvas has the same size as the screen rectangle laid out by the editor, and its width
    // is also the container's.
    QImage canvas(760, 1000, QImage::Format_ARGB32_Premultiplied);
    Clock::duration largeTime {};
    Clock::duration smallTime {};
    for (auto _ : state) {
        const Clock::duration a = large.paint(canvas);
        const Clock::duration b = small.paint(canvas);
        largeTime += a;
        smallTime += b;
        state.SetIterationTime(seconds(a));
    }
    // Both sums cover the same iterations, so the count cancels out of the ratio; the mean below
    // has to divide by it.
    state.counters["screen_ratio"] = seconds(largeTime) / seconds(smallTime);
    state.counters["small_screen_ms"] = 1000 * seconds(smallTime) / double(state.iterations());
}
BENCHMARK(BM_ScreenPaint)->UseManualTime()->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
