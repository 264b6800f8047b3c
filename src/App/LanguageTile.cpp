/*
 * Paints one selectable language tile by hand: a rounded fill and frame, the name, and a check
 * mark when selected. The owner decides which tile is selected through setSelected(); a click only
 * emits the button's signal. Colours come from the palette at paint time, so no colour is stored
 * here.
 */
#include "App/LanguageTile.h"

#include "Support/SymbolCache.h"

#include <QPainter>
#include <QPainterPath>

namespace wendroft {
namespace {

constexpr qreal kRadius = 9;
constexpr int kSidePadding = 14;
constexpr int kNameSize = 14; // layout points are device-independent pixels here
constexpr qreal kCheckSize = 12;

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

LanguageTile::LanguageTile(const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(name);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
    // Both columns share the width equally, whatever the names.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(10);
}

void LanguageTile::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // Screen readers hear which tile is the chosen one.
    setCheckable(true);
    setChecked(selected);
    update();
}

// Measured in the regular weight. A name 60 wide asks for 60 + 2 * 14 + 24 = 112 by 40.
QSize LanguageTile::sizeHint() const
{
    QFont font = this->font();
    font.setPixelSize(kNameSize);
    return { QFontMetrics(font).horizontalAdvance(text()) + 2 * kSidePadding + 24, kHeight };
}

void LanguageTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor primary = palette().color(QPalette::WindowText);
    // A pen is centred on its path, so the path is inset by half the pen's width: 0.75 for the
    // selected frame puts the stroke's outer edge on the widget's edge instead of being clipped
    // there.
    const qreal border = m_selected ? 1.5 : 1;
    // The border is drawn inside the shape.
    const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(shape, kRadius, kRadius);
    painter.fillPath(path, m_selected ? withAlpha(accent, 0.12) : withAlpha(primary, 0.05));
    painter.setPen(QPen(m_selected ? accent : withAlpha(primary, 0.10), border));
    painter.drawPath(path);

    QFont font = this->font();
    font.setPixelSize(kNameSize);
    font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    painter.setFont(font);
    painter.setPen(primary);
    QRect text = rect().adjusted(kSidePadding, 0, -kSidePadding, 0);
    if (m_selected) {
        // Without an image the name simply keeps the full width.
        if (const std::optional<QImage> check
            = symbol(QStringLiteral("checkmark"), kCheckSize, QFont::DemiBold, accent)) {
            const QSizeF size = check->deviceIndependentSize();
            const QPointF at(text.right() - size.width(), (height() - size.height()) / 2);
            painter.drawImage(at, *check);
            // Takes the mark and a gap of 6 away from the name's space, so a long name is elided
            // before the mark: an image 12 wide costs the name 18.
            text.setRight(text.right() - int(size.width()) - 6);
        }
    }
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(font).elidedText(this->text(), Qt::ElideRight, text.width()));
}

} // namespace wendroft
