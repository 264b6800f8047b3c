/*
 * Gives a text browser the height of its document, so that the surrounding layout makes room for
 * all of the text instead of the view scrolling it. The layout asks heightForWidth() and
 * sizeHint(); contentDidChange() and a change of width call updateGeometry() to make it ask again.
 * Painting adds the bars of quote frames on top of the finished text.
 */
#include "AI/UI/ChatTextView.h"

#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatMarkdown.h"
#include "Appearance/Palette.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextFrame>

#include <cmath>

namespace wendroft {

ChatTextView::ChatTextView(QWidget* parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    document()->setDocumentMargin(0);
    connect(this, &QTextBrowser::anchorClicked, this,
        [](const QUrl& url) { QDesktopServices::openUrl(url); });
}

// Measures by laying the document out at the asked width, then puts the previous width back, so
// that a mere question leaves the shown text as it was. A height of 40.2 becomes 41; rounding down
// would cut the last line.
int ChatTextView::heightForWidth(int width) const
{
    QTextDocument* text = document();
    const qreal before = text->textWidth();
    text->setTextWidth(width);
    const int height = int(std::ceil(text->size().height()));
    text->setTextWidth(before);
    return height;
}

QSize ChatTextView::sizeHint() const
{
    return { 0, int(std::ceil(document()->size().height())) };
}

QSize ChatTextView::minimumSizeHint() const
{
    return { 0, 0 };
}

void ChatTextView::contentDidChange()
{
    document()->setTextWidth(viewport()->width());
    updateGeometry();
    viewport()->update();
}

void ChatTextView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    // Only a new width changes the wrapping and with it the height, so a change of height alone
    // asks for no further layout.
    if (std::abs(event->size().width() - event->oldSize().width()) > 0)
        updateGeometry();
}

void ChatTextView::paintEvent(QPaintEvent* event)
{
    QTextBrowser::paintEvent(event);
    QPainter painter(viewport());
    const QColor bar = Palette::quoteBar()->resolved(isDark(*this));
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
        if (!frame->frameFormat().boolProperty(ChatMarkdown::kQuoteFrameProperty))
            continue;
        // Frame boxes are in document coordinates and the painter works in the viewport's, hence
        // the shift by the scroll position.
        const QRectF box
            = layout->frameBoundingRect(frame).translated(0, -verticalScrollBar()->value());
        painter.fillRect(QRectF(box.left(), box.top(), 2.5, box.height()), bar);
    }
}

} // namespace wendroft
