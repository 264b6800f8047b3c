#include "Navigation/SourceEditor.h"

#include "Appearance/Palette.h"
#include "Platform/Text/LayoutManager.h"
#include "SourceLooks.h"
#include "Support/Drain.h"
#include "Support/TestOutput.h"
#include "Support/WindowActivation.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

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
