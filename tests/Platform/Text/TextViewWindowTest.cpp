#include "Platform/Text/TextView.h"

#include "TextViewTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

const QString kSample = QStringLiteral("Wendroft draws this sample in a real window.\n"
                                       "The second line holds the selection.\n");

// Counts the pixels of rect whose colour is near colour.
int pixelsNear(const QImage& image, const QRect& rect, const QColor& colour)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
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
    const QColor selection(60, 120, 250);
    const QColor caret(230, 20, 20);
    h.view->setBackgroundColor(Qt::white);
    h.view->setSelectionColor(selection);
    h.view->setInsertionPointColor(caret);
    h.view->setTextContainerInset({ 0, 12 });
    h.view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.view.get()));
    QApplication::setActiveWindow(h.view.get());
    h.view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.view->hasFocus(); }));

    const int word = int(kSample.indexOf(QStringLiteral("selection")));
    h.view->setSelectedRange({ word, 9 });
    QTest::qWait(50);
    QImage image = h.view->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRectF wordRect
        = h.view->viewportRectFromContainer(h.layoutManager.boundingRect({ word, 9 }));
    const QRect inside = QRectF(wordRect.topLeft() * ratio, wordRect.size() * ratio)
                             .toRect()
                             .adjusted(2, 2, -2, -2);
    EXPECT_GT(pixelsNear(image, inside, selection), inside.width() * inside.height() / 3)
        << "the selected word is highlighted";
    const QRectF firstLine
        = h.view->viewportRectFromContainer(h.layoutManager.boundingRect({ 0, 8 }));
    const QRect above = QRectF(firstLine.topLeft() * ratio, firstLine.size() * ratio).toRect();
    EXPECT_EQ(pixelsNear(image, above, selection), 0) << "nothing else is";

    h.view->setSelection(TextSelection::caret(word));
    QTest::qWait(50);
    image = h.view->viewport()->grab().toImage();
    const QRectF caretRect = h.view->caretRect();
    const QRect bar = QRectF(QPointF(caretRect.left() - 1, caretRect.top() + 2) * ratio,
        QSizeF(4, caretRect.height() - 4) * ratio)
                          .toRect();
    EXPECT_GT(pixelsNear(image, bar, caret), bar.height()) << "the caret is drawn at its place";
    EXPECT_EQ(pixelsNear(image, inside, selection), 0) << "the highlight went with the selection";
}

} // namespace
} // namespace wendroft
