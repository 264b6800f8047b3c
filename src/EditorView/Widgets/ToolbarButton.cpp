/*
 * Paints a compact button from three states: the on flag set by its owner, the hover flag kept by
 * the enter and leave events, and the pressed state of QAbstractButton. A change of state asks for
 * a repaint, which picks the fill and the foreground colour and then draws the content over them.
 * The accessible name and description come from the tooltip, with the title standing in for a
 * missing name, and are worked out again when the tooltip or the title changes.
 */
#include "EditorView/Widgets/ToolbarButton.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/SymbolCache.h"

#include <QEnterEvent>
#include <QPainter>

namespace wendroft {

namespace {

constexpr qreal kCornerRadius = 6;
constexpr qreal kSymbolSize = 13;
constexpr qreal kChevronSize = 8;
constexpr qreal kChevronGap = 5;
// Must stay equal to the gap that tooltip() in ToolbarAction.cpp puts between label and shortcut.
const QString kSeparator = QStringLiteral("  ");

} // namespace

ToolbarButton::ToolbarButton(Content content, int width, QWidget* parent)
    : QAbstractButton(parent)
    , m_content(std::move(content))
{
    // A symbol's value is a lookup name and not text for people, so the title stays empty until
    // setTitle gives one.
    if (m_content.kind != Content::Kind::Symbol)
        m_title = m_content.value;
    setGeometry(0, 0, width, kHeight);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onClick)
            onClick();
    });
    updateAccessibility();
}

void ToolbarButton::setContent(Content content)
{
    m_content = std::move(content);
    update();
}

void ToolbarButton::setTitle(const QString& title)
{
    m_title = title;
    updateAccessibility();
    update();
}

void ToolbarButton::setOn(bool on)
{
    m_on = on;
    // Painting reads m_on, so a button that is no toggle can look on too; only a toggle also
    // carries the state as checked.
    if (isCheckable())
        setChecked(on);
    update();
}

void ToolbarButton::setToggle(bool toggle)
{
    setCheckable(toggle);
    // Takes over a state that setOn stored before the button became a toggle.
    setChecked(toggle && m_on);
}

std::optional<QString> ToolbarButton::accessibilityLabel() const
{
    const QString tip = toolTip();
    if (!tip.isEmpty()) {
        const qsizetype split = tip.indexOf(kSeparator);
        return split < 0 ? tip : tip.left(split);
    }
    if (!m_title.isEmpty())
        return m_title;
    return std::nullopt;
}

std::optional<QString> ToolbarButton::accessibilityHelp() const
{
    const QString tip = toolTip();
    const qsizetype split = tip.indexOf(kSeparator);
    if (split < 0)
        return std::nullopt;
    // In "Bold  Ctrl+B" the gap is at 4, so the label is the first 4 characters and the shortcut
    // starts at 4 + 2 = 6.
    return tip.mid(split + kSeparator.size());
}

void ToolbarButton::updateAccessibility()
{
    setAccessibleName(accessibilityLabel().value_or(QString()));
    setAccessibleDescription(accessibilityHelp().value_or(QString()));
}

bool ToolbarButton::event(QEvent* event)
{
    // Qt sends this event after storing the new tooltip, so the update already reads the new text.
    if (event->type() == QEvent::ToolTipChange)
        updateAccessibility();
    return QAbstractButton::event(event);
}

void ToolbarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void ToolbarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    const QColor brand = Palette::brand()->resolved(dark);
    std::optional<QColor> fill;
    // On goes before hover, so an on button looks the same under the pointer and only deepens
    // while pressed.
    if (m_on) {
        fill = brand;
        fill->setAlphaF(isDown() ? 0.28f : 0.18f);
    } else if (m_hovered || isDown()) {
        fill = WidgetLooks::hoverFill(
            dark, isDown() ? WidgetLooks::Hover::Pressed : WidgetLooks::Hover::Hovered);
    }
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }
    drawContent(painter, m_on ? brand : Palette::textPrimary()->resolved(dark), dark);
}

void ToolbarButton::drawContent(QPainter& painter, const QColor& foreground, bool dark)
{
    const QRectF bounds = rect();
    switch (m_content.kind) {
    case Content::Kind::Symbol:
        if (const auto image = symbol(m_content.value, kSymbolSize, QFont::Medium, foreground))
            WidgetLooks::drawCentred(painter, *image, bounds);
        break;
    case Content::Kind::Title: {
        const QFont font = WidgetLooks::font(12.5, QFont::Medium);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(m_title);
        const auto chevron = symbol(QStringLiteral("chevron.down"), kChevronSize, QFont::Bold,
            Palette::textTertiary()->resolved(dark));
        // The image is measured in device pixels: 16 of them at a ratio of 2 take 8 in the
        // painter's units.
        const qreal chevronWidth = chevron ? chevron->width() / chevron->devicePixelRatio() : 0;
        // Text, gap and chevron are centred as one block. In a button 100 wide, a text of 60 and a
        // chevron of 8 make 73, so the text starts at 50 - 36.5 = 13.5 and the chevron at 78.5.
        const qreal left = bounds.center().x() - (textWidth + kChevronGap + chevronWidth) / 2;
        painter.setFont(font);
        // A title keeps the primary colour even when the button is on; the passed foreground
        // colours only symbols and plain text.
        painter.setPen(Palette::textPrimary()->resolved(dark));
        // The extra 1 leaves room for rounding, as drawText clips to its rect.
        painter.drawText(QRectF(left, 0, textWidth + 1, bounds.height()),
            Qt::AlignLeft | Qt::AlignVCenter, m_title);
        if (chevron) {
            WidgetLooks::drawCentred(painter, *chevron,
                QRectF(left + textWidth + kChevronGap, 0, chevronWidth, bounds.height()));
        }
        break;
    }
    case Content::Kind::Text:
        painter.setFont(WidgetLooks::font(12.5, QFont::Medium));
        painter.setPen(foreground);
        painter.drawText(bounds, Qt::AlignCenter, m_title);
        break;
    }
}

} // namespace wendroft
