/*
 * Draws the link card and lays out its label and four buttons, leaving what they do to callbacks
 * set by its owner. setURL is the centre of the layout: it measures the destination, places
 * everything after it and records the dividers for paintEvent and the preferred size for whoever
 * positions the card. Clicks, and the pointer entering or leaving, are passed on only where a
 * callback is set.
 */
#include "EditorView/Widgets/LinkCardView.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/ToolbarButton.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendroft {

namespace {

constexpr qreal kTextSize = 12.5;
const QString kCopySymbol = QStringLiteral("doc.on.doc");

ToolbarButton* makeButton(ToolbarButton::Content content, int width, const char* tip,
    QWidget* parent, const std::function<void()>& click)
{
    auto* button = new ToolbarButton(std::move(content), width, parent);
    button->setToolTip(L(QString::fromLatin1(tip)));
    button->onClick = click;
    return button;
}

} // namespace

LinkCardView::LinkCardView(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    // Holds which member to call rather than its present value, because the callbacks are assigned
    // after construction. The member is looked up at each click, and one not set does nothing.
    const auto run = [this](std::function<void()> LinkCardView::*callback) {
        return [this, callback] {
            if (this->*callback)
                (this->*callback)();
        };
    };
    m_open = makeButton(ToolbarButton::Content::symbol(QStringLiteral("arrow.up.right.square")), 26,
        "link.open", this, run(&LinkCardView::onOpen));
    m_copy = makeButton(ToolbarButton::Content::symbol(kCopySymbol), 26, "link.copy", this,
        run(&LinkCardView::onCopy));
    m_edit = makeButton(ToolbarButton::Content::symbol(QStringLiteral("square.and.pencil")), 26,
        "link.edit", this, run(&LinkCardView::onEdit));
    m_remove = makeButton(ToolbarButton::Content::text(L(QStringLiteral("link.remove"))), 60,
        "link.remove", this, run(&LinkCardView::onRemove));
    m_label->setFont(WidgetLooks::font(kTextSize));
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText,
        Palette::textSecondary()->resolved(Palette::isDarkAppearance(palette())));
    m_label->setPalette(labelPalette);
    // A child without a cursor of its own would take over the one of the text area beneath it.
    setCursor(Qt::ArrowCursor);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 41));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);
    m_restore.setSingleShot(true);
    m_restore.setInterval(kCopiedMs);
    connect(&m_restore, &QTimer::timeout, this, [this] {
        m_copy->setContent(ToolbarButton::Content::symbol(kCopySymbol));
        m_copy->setOn(false);
    });
    // Comes last because it places the label and all four buttons; it gives the card a valid size
    // before the first link arrives.
    setURL(QString());
}

// The label takes the destination's width up to kMaxLabelWidth; the buttons follow it.
void LinkCardView::setURL(const QString& url)
{
    m_url = url;
    const QFontMetricsF metrics(WidgetLooks::font(kTextSize));
    // The 6 to spare keep a destination under the limit from being shortened by rounding. A longer
    // one loses its middle, so its beginning and end stay readable, and the tooltip has it whole.
    const int labelWidth
        = std::min(kMaxLabelWidth, int(std::ceil(metrics.horizontalAdvance(url))) + 6);
    m_label->setText(metrics.elidedText(url, Qt::ElideMiddle, labelWidth));
    m_label->setToolTip(url);
    const QFontMetricsF medium(WidgetLooks::font(kTextSize, QFont::Medium));
    const int removeWidth
        = int(std::ceil(medium.horizontalAdvance(L(QStringLiteral("link.remove"))))) + 16;
    const int labelHeight = int(std::ceil(metrics.height()));
    m_label->setGeometry(
        31, int(std::round((kHeight - labelHeight) / 2.0)), labelWidth, labelHeight);
    // All positions count from the label's width. A destination 93.2 wide gives 94 + 6 = 100, if
    // the limit allows: the label covers 31 to 131, the buttons start at 145, 172, 199 and 233,
    // and the dividers stand at 140 and 229. If Remove is 61 wide it ends at 294, and the card is
    // 298 wide, leaving 4 at the edge.
    m_open->setGeometry(labelWidth + 45, 4, 26, 24);
    m_copy->setGeometry(labelWidth + 72, 4, 26, 24);
    m_edit->setGeometry(labelWidth + 99, 4, 26, 24);
    m_remove->setGeometry(labelWidth + 133, 4, removeWidth, 24);
    m_dividers = { labelWidth + 40, labelWidth + 129 };
    m_preferredSize = QSize(labelWidth + 137 + removeWidth, kHeight);
    update();
}

void LinkCardView::showCopied()
{
    m_copy->setContent(ToolbarButton::Content::symbol(QStringLiteral("checkmark")));
    m_copy->setOn(true);
    // Copying again while the tick is shown restarts the wait, so the tick stays its full time
    // after the latest copy.
    m_restore.start();
}

void LinkCardView::enterEvent(QEnterEvent*)
{
    if (onEnter)
        onEnter();
}

void LinkCardView::leaveEvent(QEvent*)
{
    if (onExit)
        onExit();
}

void LinkCardView::paintEvent(QPaintEvent*)
{
    const bool dark = Palette::isDarkAppearance(palette());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset centres the outline, 1 wide, on the outermost row of pixels, so it is
    // neither cut off nor blurred along the straight sides.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, dark ? QColor(43, 45, 49) : QColor(Qt::white));
    const QColor divider = Palette::divider()->resolved(dark);
    painter.setPen(QPen(divider, 1));
    painter.drawPath(path);
    // Uses the offsets left by setURL; each divider stops 8 short of the card's top and bottom.
    for (const int x : m_dividers)
        painter.fillRect(QRectF(x, 8, 1, height() - 16), divider);
    if (const auto icon = symbol(
            QStringLiteral("link"), 12, QFont::Medium, Palette::textTertiary()->resolved(dark)))
        WidgetLooks::drawCentred(painter, *icon, QRectF(11, 9, 14, 14));
}

} // namespace wendroft
