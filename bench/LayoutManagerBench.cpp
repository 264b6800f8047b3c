// The layout manager against plain QTextLayout: first paint of a 500 KB document, and one
// keystroke in its middle compared with the same keystroke in a 1 KB document.
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <memory>

namespace {

using namespace wendroft;

// Shared by the text container, the plain layout's lines and the canvas, so both sides wrap at the
// same width.
constexpr qreal kWidth = 760;
const QRectF kScreen(0, 0, kWidth, 900);

// Built on each call rather than kept as a constant, because a QFont needs the QGuiApplication
// that main creates first. The size is in pixels, so line heights do not follow the screen's DPI.
QFont bodyFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    return font;
}

// Paragraphs of 20 to 90 characters with a bold word in each; about 50 bytes per paragraph.
AttributedString document(int bytes)
{
    const QFont body = bodyFont();
    QFont bold = body;
    bold.setBold(true);
    const auto style = std::make_shared<ParagraphStyle>();
    style->lineSpacing = 3.6;
    style->minimumLineHeight = 22;
    style->paragraphSpacing = 8;
    const Attributes plain { { kFontAttribute, body },
        { kParagraphStyleAttribute, AttributeValue(style) } };
    Attributes strong = plain;
    // Replaces only the font; the paragraph style copied from plain stays, so a whole paragraph
    // has one style.
    strong.insert(kFontAttribute, bold);
    static const QString words = QStringLiteral(
        "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt "
        "ut "
        "labore et dolore magna aliqua ut enim ad minim veniam quis nostrud exercitation ullamco ");
    AttributedString text;
    for (int i = 0; text.length() < bytes; ++i) {
        // 37 and 70 share no factor, so 70 paragraphs in a row differ in length. For i = 1 this
        // gives 57, and the two halves of 28, the bold word and the newline make 61 characters.
        const int length = 20 + (i * 37) % 70;
        // The modulus keeps from + length inside words, so neither mid call comes back short.
        const int from = (i * 13) % (int(words.size()) - length);
        text.append(AttributedString(words.mid(from, length / 2), plain));
        text.append(AttributedString(QStringLiteral("bold"), strong));
        text.append(AttributedString(
            words.mid(from + length / 2, length / 2) + QStringLiteral("\n"), plain));
    }
    return text;
}

// The baseline: QTextLayout over the same paragraphs' text, one font, laid out and drawn.
qint64 plainLayoutAndDraw(const QString& text, int firstParagraph, qreal height, QPainter& painter)
{
    QElapsedTimer timer;
    timer.start();
    // Splitting the whole text is inside the timed span, even though the loop below stops once y
    // reaches height.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    qreal y = 0;
    for (qsizetype i = firstParagraph; i < paragraphs.size() && y < height; ++i) {
        QTextLayout layout(paragraphs[i], bodyFont());
        // Keeps the shaped text after endLayout, so draw does not have to produce it again.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the height is read, since it decides what the line
            // holds.
            line.setLineWidth(kWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // The lines already carry their absolute y, so the layout is drawn at the origin.
        layout.draw(&painter, QPointF());
    }
    return timer.nsecsElapsed();
}

struct Editor
{
    explicit Editor(const AttributedString& text)
    {
        storage.setAttributedString(text);
        manager.setTextContainer(&container);
        manager.setTextStorage(&storage);
    }
    // Declared before the manager, which holds pointers to storage and container and so is
    // destroyed before them.
    TextStorage storage;
    TextContainer container { QSizeF(kWidth, TextContainer::kUnlimited) };
    LayoutManager manager;
};

void FirstPaintOf500KB(benchmark::State& state)
{
    const AttributedString text = document(500 * 1024);
    QImage canvas(int(kWidth), int(kScreen.height()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    qint64 ours = 0;
    qint64 plain = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Filling the storage and attaching the manager count as part of the first paint;
        // generating the text does not.
        Editor editor(text);
        editor.manager.draw(painter, kScreen, PaintContext {});
        ours += timer.nsecsElapsed();
        plain += plainLayoutAndDraw(text.string(), 0, kScreen.height(), painter);
    }
    state.counters["paragraphs"] = double(text.string().count(QLatin1Char('\n')));
    state.counters["ours_ms"] = double(ours) / 1e6 / double(state.iterations());
    state.counters["plain_ms"] = double(plain) / 1e6 / double(state.iterations());
    state.counters["ratio"] = double(ours) / double(plain);
}
BENCHMARK(FirstPaintOf500KB)->Unit(benchmark::kMillisecond)->Iterations(10);

// One character typed in the paragraph at the middle of the text, with the view showing it:
// relayout of what the view shows, then a repaint of what changed.
qint64 keystroke(Editor& editor, int& at, QPainter& painter)
{
    QRectF damage;
    // The slot writes to a local by reference, so it has to be disconnected before this function
    // returns.
    const auto connection = QObject::connect(&editor.manager, &LayoutManager::displayInvalidated,
        [&](const QRectF& rect) { damage = damage.united(rect); });
    QElapsedTimer timer;
    timer.start();
    editor.storage.replaceCharacters({ at, 0 }, QStringLiteral("x"));
    const qreal top = editor.manager.lineFragmentRect(at).top() - 300;
    const QRectF screen = kScreen.translated(0, std::max<qreal>(0, top));
    editor.manager.ensureLayout(screen);
    PaintContext context;
    context.origin = QPointF(0, -screen.top());
    // Damage arrives in document coordinates; it is cut to the screen and shifted by the same
    // offset as the origin to land on the canvas.
    editor.manager.draw(painter, damage.intersected(screen).translated(0, -screen.top()), context);
    const qint64 elapsed = timer.nsecsElapsed();
    QObject::disconnect(connection);
    // The next character goes after this one, as with a moving caret, so the edited paragraph
    // grows by one each call.
    ++at;
    return elapsed;
}

void KeystrokeInMiddle(benchmark::State& state)
{
    Editor large(document(500 * 1024));
    Editor small(document(1024));
    QImage canvas(int(kWidth), int(kScreen.height()), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // Five characters before the first newline past the midpoint. The shortest paragraph has 24
    // characters before its newline, so this stays inside one.
    int atLarge = large.storage.string().indexOf(QLatin1Char('\n'), large.storage.length() / 2) - 5;
    int atSmall = small.storage.string().indexOf(QLatin1Char('\n'), small.storage.length() / 2) - 5;
    for (Editor* editor : { &large, &small })
        editor->manager.ensureLayout(kScreen);
    // One untimed keystroke each: only the first screen is laid out so far, and the cost of first
    // reaching the middle should not enter the sums.
    keystroke(large, atLarge, painter);
    keystroke(small, atSmall, painter);
    qint64 inLarge = 0;
    qint64 inSmall = 0;
    qint64 plain = 0;
    for (auto _ : state) {
        inLarge += keystroke(large, atLarge, painter);
        inSmall += keystroke(small, atSmall, painter);
        // Plain QTextLayout relaying out and drawing the one edited paragraph.
        const QString paragraph = large.storage.string().mid(
            large.storage.text().paragraphRange({ atLarge, 0 }).location,
            large.storage.text().paragraphRange({ atLarge, 0 }).length - 1);
        // The paragraph comes without its newline, so the split inside yields just one; fetching
        // it is not timed.
        plain += plainLayoutAndDraw(paragraph, 0, kScreen.height(), painter);
    }
    const double n = double(state.iterations());
    state.counters["large_us"] = double(inLarge) / 1e3 / n;
    state.counters["small_us"] = double(inSmall) / 1e3 / n;
    state.counters["plain_us"] = double(plain) / 1e3 / n;
    // A value near 1 means a keystroke's cost does not grow with the document's length.
    state.counters["large_to_small"] = double(inLarge) / double(inSmall);
    state.counters["large_to_plain"] = double(inLarge) / double(plain);
}
BENCHMARK(KeystrokeInMiddle)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the QGuiApplication, which picks its platform plugin on construction; a value
    // set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
