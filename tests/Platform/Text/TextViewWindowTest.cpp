/*
 * Checks what a TextView really paints, by grabbing its viewport as an image and counting pixels
 * of a chosen colour inside rectangles taken from the layout. The layout answers in container
 * coordinates, textGeometry turns these into viewport coordinates, and the device pixel ratio
 * turns those into image pixels. Posted events are flushed before a grab that follows a change of
 * selection or composition. The idle layout test instead grabs at once, before the event loop can
 * run, and compares whole images.
 */
#include "Platform/Text/TextView.h"

#include "Support/Drain.h"
#include "Support/WindowActivation.h"
#include "TextViewTestSupport.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

const QString kSample = QStringLiteral("Wendroft draws this sample in a real window.\n"
                                       "The second line holds the selection.\n");

// Counts the pixels of rect whose colour is near colour.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    // A QRect's bottom and right are the last row and column inside it, so both loops include
    // them. The rectangle is in image pixels and has to lie within the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by up to 39, which lets in slightly blended pixels. White
            // against a red of 60 is off by 195 and does not count.
            if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40
                && std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// A shown, active window; each grab is checked where the selection and the caret are drawn.
TEST(TextViewWindow, SelectionAndCaretAppearWhereTheyBelong)
{
    TextViewHarness h(kSample, 360, { 420, 160 });
    // The two colours are far apart, 170 in red alone, and both are far from the white background,
    // so a count for one cannot pick up the other.
    const QColor selection(60, 120, 250);
    const QColor caret(230, 20, 20);
    h.view->colors().setBackground(Qt::white);
    h.view->colors().setSelection(selection);
    h.view->colors().setCaret(caret);
    h.view->setTextContainerInset({ 0, 12 });
    h.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.view.get()));
    ASSERT_TRUE(takeActivation(h.view.get(), h.view.get()));

    const int word = int(kSample.indexOf(QStringLiteral("selection")));
    h.view->setSelectedRange({ word, 9 });
    ASSERT_TRUE(test::flushPostedEvents());
    QImage image = h.view->viewport()->grab().toImage();
    // The grab has device pixels while the geometry is in logical ones. At a ratio of 2, a
    // rectangle at (10, 20) of 30 by 16 covers (20, 40) and 60 by 32 in the image.
    const qreal ratio = image.devicePixelRatio();
    const QRectF wordRect = h.view->textGeometry().viewportRectFromContainer(
        h.layoutManager.boundingRect({ word, 9 }));
    // Two pixels are taken off each side, so that rounding and blended edges do not affect the
    // counts.
    const QRect inside = QRectF(wordRect.topLeft() * ratio, wordRect.size() * ratio)
                             .toRect()
                             .adjusted(2, 2, -2, -2);
    // The letters cover part of the highlight, so a third of the area is enough.
    EXPECT_GT(pixelsNear(image, inside, selection), inside.width() * inside.height() / 3)
        << "the selected word is highlighted";
    // The first eight characters are in the paragraph above the selected word, where no highlight
    // may appear.
    const QRectF firstLine
        = h.view->textGeometry().viewportRectFromContainer(h.layoutManager.boundingRect({ 0, 8 }));
    const QRect above = QRectF(firstLine.topLeft() * ratio, firstLine.size() * ratio).toRect();
    EXPECT_EQ(pixelsNear(image, above, selection), 0) << "nothing else is";

    h.view->setSelection(TextSelection::caret(word));
    ASSERT_TRUE(test::flushPostedEvents());
    image = h.view->viewport()->grab().toImage();
    const QRectF caretRect = h.view->textGeometry().caretRect();
    // A strip 4 logical pixels wide that starts 1 before the caret, so a caret at 50 is looked for
    // from 49 to 53. Its ends are trimmed by 2.
    const QRect bar = QRectF(QPointF(caretRect.left() - 1, caretRect.top() + 2) * ratio,
        QSizeF(4, caretRect.height() - 4) * ratio)
                          .toRect();
    // More matches than the strip has rows means that the caret fills more than a single column of
    // pixels.
    EXPECT_GT(pixelsNear(image, bar, caret), bar.height()) << "the caret is drawn at its place";
    EXPECT_EQ(pixelsNear(image, inside, selection), 0) << "the highlight went with the selection";
}

// Scales position and size alike from logical to image pixels, then rounds to whole ones.
QRect devicePixels(const QRectF& rect, qreal ratio)
{
    return QRectF(rect.topLeft() * ratio, rect.size() * ratio).toRect();
}

// Composes text at the view's caret, underlined and with a visible cursor at its end. An empty
// text cancels the composition. The event is handled before sendEvent returns, so it can live on
// the stack.
void sendPreedit(TextView& view, const QString& text)
{
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent event(text,
        { { QInputMethodEvent::TextFormat, 0, int(text.size()), underline },
            { QInputMethodEvent::Cursor, int(text.size()), 1, QVariant() } });
    QApplication::sendEvent(&view, &event);
}

// The composition takes room in the line: the red word after the caret moves right by the
// composition's width while it lasts, back when it is cancelled, and a commit of the same text
// leaves it where the composition had put it.
TEST(TextViewWindow, CompositionPushesTheTextAfterTheCaretAside)
{
    const QColor red(230, 20, 20);
    TextViewHarness h(QStringLiteral("Say XYZ now\n"), 360, { 420, 120 });
    h.storage.addAttribute(kForegroundColorAttribute, red, { 4, 3 });
    h.view->colors().setBackground(Qt::white);
    h.view->setTextContainerInset({ 0, 12 });
    ASSERT_TRUE(takeActivation(h.view.get(), h.view.get()));
    h.view->setSelection(TextSelection::caret(4));

    // Takes the word's index because the commit will change it. During the composition the index
    // stays 4, as the stored text is untouched, and only the rectangle moves.
    const auto wordRect = [&](int at) {
        return h.view->textGeometry().viewportRectFromContainer(
            h.layoutManager.boundingRect({ at, 3 }));
    };
    const auto redPixels = [&](const QRectF& rect) {
        // An ASSERT returns from its function without a value, which a lambda returning a count
        // cannot do, hence EXPECT.
        EXPECT_TRUE(test::flushPostedEvents());
        const QImage image = h.view->viewport()->grab().toImage();
        return pixelsNear(image, devicePixels(rect, image.devicePixelRatio()), red);
    };
    const QRectF plain = wordRect(4);
    ASSERT_GT(redPixels(plain), 20) << "the word is drawn before any composition";

    const QString composition = QStringLiteral("composing");
    // Measured with the font the text is set in, this is the distance the word has to move.
    const qreal width = QFontMetricsF(h.font).horizontalAdvance(composition);
    sendPreedit(*h.view, composition);
    const QRectF composing = wordRect(4);
    EXPECT_NEAR(composing.left() - plain.left(), width, 1.0);
    EXPECT_EQ(composing.top(), plain.top());
    // Were the composition narrower than the word, the moved word would still cover part of its
    // old place, and the check for no red there would fail for the wrong reason.
    ASSERT_GT(width, plain.width()) << "the two places do not overlap";
    EXPECT_GT(redPixels(composing), 20) << "the word is drawn at its new place";
    EXPECT_EQ(redPixels(plain), 0) << "the composition, not the word, stands at the old place";
    const QRectF caret = h.view->textGeometry().caretRect();
    EXPECT_NEAR(caret.left(), composing.left(), 1.0) << "the caret ends the composition";
    // The input method is told the rectangle in the view's coordinates, while caretRect uses the
    // viewport's, so the viewport's offset is added before comparing.
    EXPECT_EQ(h.view->inputMethodQuery(Qt::ImCursorRectangle).toRectF().left(),
        caret.translated(h.view->viewport()->geometry().topLeft()).left());

    // No preedit and no commit string: the composition ends without an edit, and the word must
    // return to exactly the old rectangle.
    sendPreedit(*h.view, QString());
    EXPECT_FALSE(h.view->composition().isActive());
    EXPECT_EQ(wordRect(4), plain);
    EXPECT_GT(redPixels(plain), 20) << "cancelled: the word is back";
    EXPECT_EQ(redPixels(composing), 0);

    sendPreedit(*h.view, composition);
    QInputMethodEvent commit;
    commit.setCommitString(composition);
    QApplication::sendEvent(h.view.get(), &commit);
    // The committed text is now part of the storage, so the word has moved from 4 to 4 + 9 = 13,
    // yet it is drawn where the composition had pushed it.
    const int moved = 4 + int(composition.size());
    EXPECT_EQ(h.storage.string().mid(moved, 3), QStringLiteral("XYZ"));
    EXPECT_NEAR(wordRect(moved).left(), composing.left(), 1.0);
    EXPECT_GT(redPixels(wordRect(moved)), 20);
}

// Idle layout replaces the estimated heights above the shown text while the window shows it:
// the scroll value follows, so the pixels on screen do not change.
TEST(TextViewWindow, IdleLayoutKeepsTheShownTextStill)
{
    // Starts empty because the harness runs the event loop while it waits for the window. Text
    // given here could be laid out before the test begins.
    TextViewHarness h(QString(), 360, { 420, 300 });
    h.view->colors().setBackground(Qt::white);
    h.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); // the column keeps its place
    QString text;
    // Paragraphs have between 1 and 40 words and so wrap into different numbers of lines, which an
    // estimated height cannot match throughout.
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("WIDE ").repeated(1 + (i * 7) % 40) + QStringLiteral("\n");
    // Set and scrolled within one turn of the event loop, before any idle work.
    h.storage.setAttributedString(AttributedString(text, { { kFontAttribute, h.font } }));
    QScrollBar* bar = h.view->verticalScrollBar();
    // Halfway down, many paragraphs with estimated heights lie above the shown text.
    bar->setValue(bar->maximum() / 2);
    const QImage before = h.view->viewport()->grab().toImage();
    const int value = bar->value();
    ASSERT_TRUE(h.layoutManager.hasEstimatedHeights());
    // The first line shown serves as the reference; its top in the viewport is compared again
    // after the layout has finished.
    const int first
        = h.layoutManager.glyphRangeForBoundingRect(h.view->textGeometry().visibleContainerRect())
              .location;
    const qreal top = h.view->textGeometry()
                          .viewportRectFromContainer(h.layoutManager.lineFragmentRect(first))
                          .top();

    // Waiting runs the event loop, which gives the idle work its turns, for up to 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.layoutManager.hasEstimatedHeights(); }, 30000));
    // Had the scroll value stayed the same, nothing above would have changed height and the
    // unmoved text would prove nothing.
    EXPECT_NE(bar->value(), value) << "the heights above the shown text changed";
    EXPECT_NEAR(h.view->textGeometry()
                    .viewportRectFromContainer(h.layoutManager.lineFragmentRect(first))
                    .top(),
        top, 0.01);
    // The range must now come from real heights: the text's origin, the document height and the
    // lower inset, rounded up, less the viewport. A total of 1000.2 in a viewport of 300 gives
    // 701.
    EXPECT_EQ(bar->maximum(),
        int(std::ceil(h.view->textContainerOrigin().y() + h.layoutManager.documentHeight()
            + h.view->textGeometry().textContainerInset().height()))
            - h.view->viewport()->height());
    const QImage after = h.view->viewport()->grab().toImage();
    EXPECT_EQ(after, before) << "the shown text stays where it was";
}

} // namespace
} // namespace wendroft
