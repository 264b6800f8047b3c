/*
 * Paints the slash menu and turns pointer positions into row numbers. Items, selection and
 * callbacks all belong to the SlashListView; the canvas reads them on each paint or mouse event
 * and keeps no copy. Moves and presses go through rowAt() and then to the owner's onHover or
 * onChoose, while painting takes its row rectangles from the list. Painting and rowAt() must agree
 * on the list's margin and row height, or clicks would hit a different row from the one drawn.
 */
#include "EditorView/Widgets/SlashCanvas.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/SlashListView.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace wendroft {

namespace {

constexpr int kTileSize = 24;
constexpr qreal kTileRadius = 6;
constexpr qreal kSymbolSize = 12.5;

} // namespace

SlashCanvas::SlashCanvas(SlashListView& owner)
    : m_owner(&owner)
{
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // be noticed.
    setMouseTracking(true);
}

std::optional<int> SlashCanvas::rowAt(QPointF point) const
{
    if (!m_owner)
        return std::nullopt;
    // Rounds down, not towards zero: a point slightly above the first row gives -0.1, which
    // becomes -1 and is refused, whereas a plain cast would make it row 0.
    const int row
        = int(std::floor((point.y() - SlashListView::kMargin) / SlashListView::kRowHeight));
    if (row < 0 || row >= int(m_owner->items().size()))
        return std::nullopt;
    return row;
}

void SlashCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // A row is found only while the owner exists, so the owner needs no check of its own here. The
    // callback is optional.
    if (const auto row = rowAt(event->position()); row && m_owner->onHover)
        m_owner->onHover(*row);
}

void SlashCanvas::mousePressEvent(QMouseEvent* event)
{
    if (const auto row = rowAt(event->position()); row && m_owner->onChoose)
        m_owner->onChoose(*row);
}

void SlashCanvas::paintEvent(QPaintEvent* event)
{
    if (!m_owner)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    const std::vector<SlashItem>& items = m_owner->items();
    // With no matches, one line of text stands where the first row would be, centred in that row's
    // height.
    if (items.empty()) {
        painter.setFont(WidgetLooks::font(13));
        painter.setPen(Palette::textTertiary()->resolved(dark));
        const QString empty = L(QStringLiteral("slash.empty"));
        const qreal textHeight = QFontMetricsF(painter.font()).height();
        painter.drawText(
            QRectF(18, (SlashListView::kRowHeight - textHeight) / 2 + SlashListView::kMargin,
                width() - 24, textHeight),
            Qt::AlignLeft | Qt::AlignVCenter, empty);
        return;
    }
    for (int index = 0; index < int(items.size()); ++index) {
        const QRect row = SlashListView::rowRect(index, width());
        // Rows outside the area to redraw are skipped, which keeps a change of selection or a
        // scroll cheap.
        if (!row.intersects(event->rect()))
            continue;
        // The highlight is painted before the row's content, which would otherwise be covered by
        // it.
        if (index == m_owner->selectedIndex()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(WidgetLooks::hoverFill(dark, WidgetLooks::Hover::Hovered));
            painter.drawRoundedRect(row, kTileRadius, kTileRadius);
        }
        drawRow(painter, items[std::size_t(index)], row, dark);
    }
}

void SlashCanvas::drawRow(QPainter& painter, const SlashItem& item, const QRect& row, bool dark)
{
    const qreal middle = row.top() + row.height() / 2.0;
    drawIcon(painter, item, QRectF(row.left() + 8, middle - kTileSize / 2.0, kTileSize, kTileSize),
        dark);
    // QRect::right() is the last pixel inside, so 1 is added to get the true edge. A row from 6
    // with width 200 has right() 205 and edge 206, and its content ends at 196.
    qreal right = row.right() + 1 - 10;
    if (!item.hint.isEmpty()) {
        const QFontMetricsF metrics(SlashListView::hintFont());
        const qreal hintWidth = metrics.horizontalAdvance(item.hint);
        painter.setFont(SlashListView::hintFont());
        painter.setPen(Palette::textTertiary()->resolved(dark));
        // One extra unit of width keeps rounding from cutting the hint.
        painter.drawText(QRectF(right - hintWidth - 1, row.top(), hintWidth + 1, row.height()),
            Qt::AlignRight | Qt::AlignVCenter, item.hint);
        // The title must end 8 before the hint; without a hint it gets the full width.
        right -= hintWidth + 8;
    }
    const QFontMetricsF metrics(SlashListView::titleFont());
    // The title starts after the inset 8, the tile 24 and a gap of 10, so a change of kTileSize
    // needs a change here.
    const qreal left = row.left() + 42;
    // A long hint in a narrow row can leave less than nothing, so the width is held at 0 before
    // the title is elided to it.
    const qreal available = std::max<qreal>(0, right - left);
    painter.setFont(SlashListView::titleFont());
    painter.setPen(Palette::textPrimary()->resolved(dark));
    painter.drawText(QRectF(left, middle - metrics.height() / 2, available, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(item.title, Qt::ElideRight, available));
}

void SlashCanvas::drawIcon(QPainter& painter, const SlashItem& item, const QRectF& tile, bool dark)
{
    QColor fill = WidgetLooks::tileFill(dark);
    QColor glyph = Palette::textSecondary()->resolved(dark);
    // Callouts take both tile and glyph colours from their kind; the other icons share the neutral
    // pair.
    if (item.icon.kind == SlashItem::Icon::Kind::Callout) {
        const Palette::CalloutColors colours = Palette::callout(item.icon.callout);
        fill = colours.background->resolved(dark);
        glyph = colours.accent->resolved(dark);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
    switch (item.icon.kind) {
    case SlashItem::Icon::Kind::Text:
        painter.setFont(WidgetLooks::font(11, QFont::Bold));
        painter.setPen(glyph);
        painter.drawText(tile, Qt::AlignCenter, item.icon.value);
        break;
    // Both kinds draw a symbol and differ only in where its name comes from: the palette for a
    // callout, the item itself otherwise.
    case SlashItem::Icon::Kind::Symbol:
    case SlashItem::Icon::Kind::Callout: {
        const QString name = item.icon.kind == SlashItem::Icon::Kind::Callout
            ? Palette::calloutSymbol(item.icon.callout)
            : item.icon.value;
        // If no image is found for the name, the tile stays without a glyph.
        if (const auto image = symbol(name, kSymbolSize, QFont::Medium, glyph))
            WidgetLooks::drawCentred(painter, *image, tile);
        break;
    }
    }
}

} // namespace wendroft
