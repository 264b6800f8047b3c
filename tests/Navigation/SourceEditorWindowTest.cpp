#include "Navigation/SourceEditor.h"

#include "Appearance/Palette.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextView.h"
#include "SourceLooks.h"
#include "Support/Drain.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace wendroft {
namespace {

const QString kSample = QStringLiteral(R"(---
title: Field notes
tags: [source, mode]
---
# Field notes

Some **bold**, some *italic*, a `code span` and a [link](https://example.org).

## Tasks

- [x] Write the styler
- [ ] Try it with ~~old~~ new ==marked== text
    1. nested item

> A quote with _emphasis_.

| Name | Value |
|------|:-----:|
| a    | 1     |

```json
{"name": "wendroft", "count": 3, "ok": true}
```

<!-- a comment -->
Visit https://example.org/docs for more.
)");

// Counts pixels of rect near colour.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y) {
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right());
             ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 50 && std::abs(c.green() - colour.green()) < 50
                && std::abs(c.blue() - colour.blue()) < 50)
                ++count;
        }
    }
    return count;
}

// Pixels of the view's viewport where the screen differs from a fresh drawing of the view, the
// caret's bar aside: what the view left drawn there that it should have drawn again.
int stalePixelsOf(QWidget& window, TextView& view)
{
    QWidget& viewport = *view.viewport();
    const QPoint at = viewport.mapTo(&window, QPoint());
    const QImage shown
        = window.screen()
              ->grabWindow(window.winId(), at.x(), at.y(), viewport.width(), viewport.height())
              .toImage()
              .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = viewport.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return viewport.width() * viewport.height();
    const QRect caret = view.textGeometry().caretRect().toAlignedRect().adjusted(-4, -2, 4, 2);
    int stale = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb a = shown.pixel(x, y);
            const QRgb b = fresh.pixel(x, y);
            stale += !caret.contains(x, y)
                && (std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24
                    || std::abs(qBlue(a) - qBlue(b)) > 24);
        }
    }
    return stale;
}

class SourceEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setCentralWidget(editor.scrollView());
        window.resize(1200, 760);
        editor.setText(kSample);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(takeActivation(&window, &view()));
    }

    SourceTextView& view() { return *editor.textView(); }
    // The centre of the character at index, where a click lands on it.
    QPoint pointAt(int index)
    {
        const QRectF glyph = view().layoutManager().boundingRect({ index, 1 });
        return view().textGeometry().viewportRectFromContainer(glyph).center().toPoint();
    }
    QWidget* focus() { return QApplication::focusWidget(); }
    int stalePixels() { return stalePixelsOf(window, view()); }

    QMainWindow window;
    SourceEditor editor;
};

// Click into the heading, retitle it by keyboard, add a task: the text changes as typed and the
// new lines are coloured once typing pauses.
TEST_F(SourceEditorWindow, EditingByKeyboardRestylesWhatWasTyped)
{
    const int heading = int(kSample.indexOf(u"# Field notes"));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(heading + 4));
    ASSERT_EQ(focus(), &view());
    QTest::keyClick(focus(), Qt::Key_End);
    QTest::keyClicks(focus(), QStringLiteral(" and *more*"));
    const int task = int(view().textStorage().string().indexOf(u"    1. nested item")) + 18;
    view().setSelection(TextSelection::caret(task), SelectionReason::Navigation);
    QTest::keyClick(focus(), Qt::Key_Return);
    QTest::keyClicks(focus(), QStringLiteral("2. next"));
    QTest::keyClick(focus(), Qt::Key_Home);
    QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);

    const QString text = view().textStorage().string();
    EXPECT_TRUE(text.contains(u"\n# Field notes and *more*\n"));
    EXPECT_TRUE(text.contains(u"    1. nested item\n2. next\n"));
    const int edited = int(text.indexOf(u"# Field notes and *more*"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return sourceLooks(view().textStorage().text().attributedSubstring({ edited, 24 }))
                == QStringLiteral("bBBBBBBBBBBBBBBBBBmIIIIm");
        },
        2000))
        << sourceLooks(view().textStorage().text().attributedSubstring({ edited, 24 }))
               .toStdString();
    const int item = int(text.indexOf(u"2. next"));
    EXPECT_EQ(sourceLooks(view().textStorage().text().attributedSubstring({ item, 7 })),
        QStringLiteral("bb....."));

    QTest::keyClick(focus(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(view().textStorage().string().contains(u"    1. nested item\n    2. next\n"))
        << "Shift-Tab is one undo step";
}

// In a long text, typing keeps a gap open in the characters where it types: what is typed in two
// places, far apart, with a deletion and a line break, is what the storage, the view's lines and
// the text handed to other threads hold.
TEST_F(SourceEditorWindow, TypingInTwoPlacesOfALongTextKeepsEveryCharacter)
{
    QString text;
    for (int i = 0; text.size() < 300 * 1024; ++i)
        text += QStringLiteral("line %1 with some words\n").arg(i, 5, 10, QLatin1Char('0'));
    editor.setText(text);
    const auto typeAt = [&](const QString& line, const QString& typed) {
        const int at = int(view().textStorage().text().string().indexOf(line)) + 4;
        editor.scroll(at); // as a jump to a heading puts the caret
        QApplication::processEvents();
        ASSERT_EQ(view().selectedRange(), TextRange(at, 0));
        QTest::keyClicks(focus(), typed);
        QTest::keyClick(focus(), Qt::Key_Backspace);
        QTest::keyClick(focus(), Qt::Key_Return);
        QTest::keyClicks(focus(), QStringLiteral("next"));
        text.insert(at, typed.chopped(1) + QStringLiteral("\nnext"));
    };
    ASSERT_NO_FATAL_FAILURE(typeAt(QStringLiteral("line 06000 "), QStringLiteral(" typed here!")));
    ASSERT_NO_FATAL_FAILURE(typeAt(QStringLiteral("line 01000 "), QStringLiteral(" and there?")));
    const int caret = view().selectedRange().location;
    QTest::keyClick(focus(), Qt::Key_X);
    text.insert(caret, u'x');

    const TextRange line = view().textStorage().text().paragraphRange({ caret, 0 });
    EXPECT_EQ(
        view().textStorage().text().string(line), QStringLiteral("nextx 01000 with some words\n"));
    const QRectF caretLine = view().layoutManager().lineFragmentRect(caret);
    EXPECT_EQ(view().layoutManager().lineFragmentRect(line.location), caretLine);
    EXPECT_EQ(editor.snapshot()(), text);
    EXPECT_EQ(view().textStorage().string(), text);
    wendroft::test::savePictureToLookAt(
        window.grab().toImage(), QStringLiteral("source-editor-long-text.png"));
}

// Scrolling moves what the screen shows with the text and draws only what comes into view: by
// arrow keys past the last line and back past the first, by typing a line that wraps below the
// last, by Page Down and by the wheel, the screen shows what a fresh drawing of the view shows.
TEST_F(SourceEditorWindow, ScrolledViewShowsWhatAFreshDrawingShows)
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += kSample;
    editor.setText(text);
    ASSERT_TRUE(test::waitUntilInactive({ &editor.restyleTimer() }));
    QScrollBar& scroll = *view().verticalScrollBar();
    const int second = int(text.indexOf(u"## Tasks", kSample.size()));
    QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(second + 3));
    ASSERT_EQ(focus(), &view());
    const auto press = [&](Qt::Key key, int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(focus(), key);
    };
    const auto wheel = [&](int notches) {
        const QPointF at = QRectF(view().viewport()->rect()).center();
        QWheelEvent event(at, view().viewport()->mapToGlobal(at), QPoint(),
            QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &event);
    };
    const struct
    {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        { "arrow down past the last line", [&] { press(Qt::Key_Down, 45); } },
        { "a line typed until it wraps below the last",
            [&] {
                press(Qt::Key_End, 1);
                QTest::keyClicks(
                    focus(), QStringLiteral(" and *more* words `typed` here").repeated(8));
            } },
        { "page down", [&] { press(Qt::Key_PageDown, 2); } },
        { "arrow up past the first line", [&] { press(Qt::Key_Up, 60); } },
        { "the wheel, down", [&] { wheel(3); } },
        { "the wheel, up", [&] { wheel(-1); } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int before = scroll.value();
        step.act();
        ASSERT_TRUE(test::flushPostedEvents());
        EXPECT_NE(scroll.value(), before) << "the view scrolled";
        EXPECT_TRUE(QTest::qWaitFor([&] { return stalePixels() == 0; }, 3000))
            << stalePixels() << " stale pixels";
    }
    wendroft::test::savePictureToLookAt(
        window.grab().toImage(), QStringLiteral("source-editor-scrolled.png"));
}

// Each key redraws what it changed, and of a line that keeps its place only what follows the
// edit: typing into a heading, a long word, at the end of a line until it wraps, before a tab,
// over a selection, in right-to-left text, and Backspace that pulls a word up from the next line;
// after every key the screen shows what a fresh drawing of the view shows. The text is long
// enough never to be restyled, which would draw its lines again and hide what a key left undrawn.
TEST_F(SourceEditorWindow, EachKeyLeavesTheScreenAsAFreshDrawing)
{
    const QString block = QStringLiteral(
        "## Section heading with `code`\n\n"
        "A paragraph that runs on for a while, long enough to wrap onto a second line of the "
        "column, with some words after the wrap.\n\n"
        "name\tvalue\tmore\n\n"
        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and more\n\n"
        "short line\n\n");
    QString text;
    while (text.size() <= 80'000)
        text += block;
    editor.setText(text);
    ASSERT_TRUE(test::waitUntilInactive({ &editor.restyleTimer() }));
    ASSERT_FALSE(editor.restyleTimer().isActive());
    const int wrapped = int(block.indexOf(u"second line"));
    const auto clickAt = [&](int index) {
        const QRectF caret = view().textGeometry().viewportRectFromContainer(
            view().layoutManager().insertionRect(index));
        QTest::mouseClick(
            view().viewport(), Qt::LeftButton, Qt::NoModifier, caret.center().toPoint());
        ASSERT_EQ(view().selectedRange(), TextRange(index, 0));
    };
    // A key as a keyboard sends it: a character (Hebrew ones too, as a Hebrew layout sends them),
    // or a key with its modifiers.
    struct Stroke
    {
        Qt::Key key = Qt::Key_unknown;
        QString text;
        Qt::KeyboardModifiers modifiers;
    };
    const auto typed = [](const QString& text) {
        std::vector<Stroke> strokes;
        for (const QChar c : text)
            strokes.push_back({ Qt::Key_unknown, QString(c), Qt::NoModifier });
        return strokes;
    };
    std::vector<Stroke> overWord = typed(QStringLiteral("moment"));
    overWord.insert(
        overWord.begin(), { Qt::Key_Right, {}, Qt::ShiftModifier | Qt::ControlModifier });
    const std::vector<Stroke> backspaces(12, Stroke { Qt::Key_Backspace, {}, Qt::NoModifier });
    const struct
    {
        const char* name;
        int at; // where the caret is put by a click
        std::vector<Stroke> keys;
    } cases[] = {
        { "in a heading", int(block.indexOf(u" with")), typed(QStringLiteral(" and more")) },
        { "a long word, letter by letter", int(block.indexOf(u"runs")),
            typed(QStringLiteral("abcdefghijklmnopqrstuvwxyz")) },
        { "at the end of a line until it wraps", int(block.indexOf(u"short line")) + 10,
            typed(QStringLiteral(" words").repeated(24)) },
        { "before a tab", int(block.indexOf(u"\tvalue")), typed(QStringLiteral("xyz")) },
        { "over a selection", int(block.indexOf(u"while")), overWord },
        { "in right-to-left text", int(block.indexOf(u" \u05e2")),
            typed(QStringLiteral("\u05d0\u05d1")) },
        { "Backspace at the start of a wrapped line", wrapped, backspaces },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(clickAt(c.at));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stalePixels() == 0; }, 3000));
        const QString before = view().textStorage().string();
        for (std::size_t k = 0; k < c.keys.size(); ++k) {
            const Stroke& stroke = c.keys[k];
            QTest::sendKeyEvent(QTest::Press, focus(), stroke.key, stroke.text, stroke.modifiers);
            QTest::sendKeyEvent(QTest::Release, focus(), stroke.key, stroke.text, stroke.modifiers);
            ASSERT_TRUE(test::flushPostedEvents());
            ASSERT_TRUE(QTest::qWaitFor([&] { return stalePixels() == 0; }, 3000))
                << stalePixels() << " stale pixels after key " << k;
        }
        EXPECT_NE(view().textStorage().string(), before) << "the keys changed the text";
    }
    wendroft::test::savePictureToLookAt(
        window.grab().toImage(), QStringLiteral("source-editor-typed.png"));
}

// A picture of the sample, looked at by hand; it is checked where the hash of the first heading
// and the grey fence line are drawn.
TEST_F(SourceEditorWindow, SampleDocumentIsDrawnInItsColours)
{
    ASSERT_TRUE(test::waitUntilInactive({ &editor.restyleTimer() }));
    const QImage image = window.grab().toImage();
    wendroft::test::savePictureToLookAt(image, QStringLiteral("source-editor.png"));
    const qreal ratio = image.devicePixelRatio();
    const bool dark = view().isDarkAppearance();
    const auto devicePixels = [&](const QRectF& rect) {
        const QRectF inWindow = rect.translated(view().viewport()->mapTo(&window, QPoint()));
        return QRectF(inWindow.topLeft() * ratio, inWindow.size() * ratio).toRect();
    };
    const int hash = int(kSample.indexOf(u"# Field notes"));
    const QRectF hashRect = view().textGeometry().viewportRectFromContainer(
        view().layoutManager().boundingRect({ hash, 1 }));
    EXPECT_GT(pixelsNear(image, devicePixels(hashRect), Palette::brand()->resolved(dark)), 3);
    const int fence = int(kSample.indexOf(u"```json"));
    const QRectF fenceRect = view().textGeometry().viewportRectFromContainer(
        view().layoutManager().boundingRect({ fence, 3 }));
    EXPECT_GT(
        pixelsNear(image, devicePixels(fenceRect), Palette::textTertiary()->resolved(dark)), 3);
    EXPECT_EQ(view().textContainerOrigin().x(), 140) << "the column is centred in 1200 points";
}

} // namespace
} // namespace wendroft
