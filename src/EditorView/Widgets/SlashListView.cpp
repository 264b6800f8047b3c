/*
 * Shows a set of menu rows on a canvas made as tall as all its rows, inside a scroll area that
 * clips and scrolls it. Replacing the rows also replaces the selection, while a plain selection
 * change leaves the rows alone; both repaint the canvas, which is constructed with a reference to
 * this view. The static size functions need no instance, so an owner can size its panel with the
 * same row arithmetic that sets the canvas height.
 */
#include "EditorView/Widgets/SlashListView.h"

#include "EditorView/Widgets/SlashCanvas.h"
#include "EditorView/Widgets/SlashCatalog.h"
#include "EditorView/Widgets/WidgetLooks.h"

#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace wendroft {

namespace {

constexpr int kMinWidth = 300;
constexpr int kMaxWidth = 420;

} // namespace

SlashListView::SlashListView(QWidget* parent)
    : QWidget(parent)
    , m_scrollArea(new QScrollArea(this))
    , m_canvas(new SlashCanvas(*this))
{
    setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // A thin scroller over the panel's own background, in either appearance.
    m_scrollArea->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 8px 2px 8px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 120); border-radius: 3px;"
        " min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The panel draws the background; the canvas follows the viewport's width, which a shown
    // scroll bar narrows.
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false); // setWidget turned it on
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollArea);
    m_canvas->setFixedHeight(height(0, 1));
}

const QFont& SlashListView::titleFont()
{
    static const QFont font = WidgetLooks::font(13.5);
    return font;
}

const QFont& SlashListView::hintFont()
{
    static const QFont font = WidgetLooks::monospacedFont(11.5);
    return font;
}

int SlashListView::listWidth()
{
    static const int width = [] {
        const QFontMetricsF title(titleFont());
        const QFontMetricsF hint(hintFont());
        qreal widest = 0;
        for (const SlashItem& item : SlashCatalog::items()) {
            // A title 200 wide with a hint of 60 needs 200 + 48 + 60 + 8 + 16 = 332, which lies
            // within the limits and is used as it is.
            qreal needed = title.horizontalAdvance(item.title) + 48;
            if (!item.hint.isEmpty())
                needed += hint.horizontalAdvance(item.hint) + 8;
            widest = std::max(widest, needed + 16);
        }
        return std::clamp(int(std::ceil(widest)), kMinWidth, kMaxWidth);
    }();
    return width;
}

QRect SlashListView::rowRect(int index, int canvasWidth)
{
    // Row 2 on a canvas 300 wide starts at x 6 and y 6 + 34 * 2 = 74 and is 288 wide.
    return { kMargin, kMargin + kRowHeight * index, canvasWidth - 2 * kMargin, kRowHeight };
}

int SlashListView::height(int count, int maxRows)
{
    // For 20 rows and a limit of 9 this is 9 * 34 + 12 = 318; for no rows it is 34 + 12 = 46.
    return std::min(std::max(count, 1), maxRows) * kRowHeight + 2 * kMargin;
}

void SlashListView::set(std::vector<SlashItem> items, int selected)
{
    m_items = std::move(items);
    m_selected = selected;
    const int rows = int(m_items.size());
    // The limit of rows + 1 never cuts a filled list, and for an empty one it still leaves the
    // single text row; a limit of rows would shrink that to the bare margins.
    m_canvas->setFixedHeight(height(rows, rows + 1));
    // Sized here instead of waiting for the scroll area's next layout, because scrollToSelection
    // reads the canvas width just below.
    m_canvas->resize(m_scrollArea->viewport()->width(), m_canvas->height());
    m_canvas->update();
    scrollToSelection();
}

void SlashListView::select(int index, Scroll scroll)
{
    m_selected = index;
    m_canvas->update();
    if (scroll == Scroll::Yes)
        scrollToSelection();
}

// The row with 6 above and below it.
void SlashListView::scrollToSelection()
{
    // With no rows even index 0 is out of range, so an empty list ends here.
    if (m_selected < 0 || m_selected >= int(m_items.size()))
        return;
    const QRect row = rowRect(m_selected, m_canvas->width());
    // The margin counts from the row's centre, so 34 / 2 + 6 = 23 each way takes in the whole row.
    m_scrollArea->ensureVisible(row.center().x(), row.center().y(), 0, kRowHeight / 2 + kMargin);
}

} // namespace wendroft
