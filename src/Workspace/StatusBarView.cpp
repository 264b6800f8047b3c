/*
 * Lays out the status bar as one row, the message taking the space left between the buttons and
 * the counts. A click is passed on to the callback set for that button. A message may be cleared
 * by a timer, while the counts stay until replaced and have their label refitted after new text or
 * a resize. The text colour is worked out when the palette changes, the background at each paint.
 */
#include "Workspace/StatusBarView.h"

#include "Appearance/Palette.h"
#include "Support/Localization.h"
#include "Workspace/StatusIconButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace wendroft {
namespace {

constexpr qreal kLabelPixelSize = 11.5;

QLabel* makeLabel(Qt::Alignment alignment)
{
    auto* label = new QLabel;
    QFont font = label->font();
    // Pixel sizes are whole numbers, so 11.5 becomes 12.
    font.setPixelSize(qRound(kLabelPixelSize));
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

StatusBarView::StatusBarView(QWidget* parent)
    : QWidget(parent)
    , m_messageLabel(makeLabel(Qt::AlignLeft))
    , m_statsLabel(makeLabel(Qt::AlignRight))
{
    m_sidebarButton = makeButton(
        QStringLiteral("sidebar.left"), "menu.view.sidebar", &StatusBarView::onToggleSidebar);
    m_sourceButton = makeButton(QStringLiteral("chevron.left.forwardslash.chevron.right"),
        "menu.view.source", &StatusBarView::onToggleSource);
    m_outlineButton = makeButton(
        QStringLiteral("list.bullet.indent"), "menu.view.outline", &StatusBarView::onToggleOutline);
    m_assistantButton = makeButton(
        QStringLiteral("sparkles"), "menu.view.assistant", &StatusBarView::onToggleAssistant);
    m_sourceButton->setActiveColor(Palette::brand());
    m_assistantButton->setActiveColor(Palette::brand());

    // Ignored keeps a long message from widening the bar, and with it the window; the text is cut
    // off instead.
    m_messageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The labels and buttons were made without a parent; adding them to this layout makes the bar
    // their owner.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebarButton);
    layout->addSpacing(8);
    layout->addWidget(m_messageLabel, 1);
    layout->addWidget(m_statsLabel);
    layout->addSpacing(10);
    layout->addWidget(m_sourceButton);
    layout->addSpacing(4);
    layout->addWidget(m_outlineButton);
    layout->addSpacing(4);
    layout->addWidget(m_assistantButton);
    applyTextColour();

    m_clearMessage.setSingleShot(true);
    connect(&m_clearMessage, &QTimer::timeout, this, [this] { m_messageLabel->clear(); });
}

StatusIconButton* StatusBarView::makeButton(
    const QString& symbol, const char* tipKey, std::function<void()> StatusBarView::*callback)
{
    auto* button = new StatusIconButton(symbol, L(QString::fromLatin1(tipKey)));
    // Captures which member to call, not its value, so a callback set after construction is found
    // at the click; an empty one does nothing.
    connect(button, &QAbstractButton::clicked, this, [this, callback] {
        if (const std::function<void()> toggle = this->*callback)
            toggle();
    });
    return button;
}

void StatusBarView::setMessage(const QString& message, std::optional<double> clearAfter)
{
    // Without the stop, the timer of an earlier message would clear this one too early. A delay of
    // 2.5 seconds becomes 2500 ms and a negative one 0; with none the message stays until
    // replaced.
    m_clearMessage.stop();
    m_messageLabel->setText(message);
    if (clearAfter)
        m_clearMessage.start(int(std::lround(std::max(0.0, *clearAfter) * 1000)));
}

void StatusBarView::setStatistics(int characters, int words)
{
    // The singular depends on the words alone, not on the characters.
    m_statsLabel->setText(L(QStringLiteral("status.statistics"), words == 1,
        { QString::number(words), QString::number(characters) }));
    fitStatistics();
}

// The counts' label is fixed to its text's width and the bar's height: new counts of the same width
// lay nothing out again, where a label free to resize would have the whole window laid out anew at
// each pause of typing.
void StatusBarView::fitStatistics()
{
    const QSize fitted(m_statsLabel->sizeHint().width(), height());
    if (m_statsLabel->minimumSize() != fitted || m_statsLabel->maximumSize() != fitted)
        m_statsLabel->setFixedSize(fitted);
}

void StatusBarView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The bar's height is part of the label's fixed size, so it has to be fitted again here.
    fitStatistics();
}

QString StatusBarView::message() const
{
    return m_messageLabel->text();
}

QString StatusBarView::statistics() const
{
    return m_statsLabel->text();
}

void StatusBarView::applyTextColour()
{
    // This is a plain colour for the present appearance, so it does not follow a change between
    // light and dark by itself.
    const QColor colour = Palette::textTertiary()->resolved(Palette::isDarkAppearance(palette()));
    for (QLabel* label : { m_messageLabel, m_statsLabel }) {
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, colour);
        label->setPalette(labelPalette);
    }
}

void StatusBarView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting the labels' palettes sends this event to them and not to the bar, so it does not
    // call itself again.
    if (event->type() == QEvent::PaletteChange)
        applyTextColour();
}

void StatusBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::canvas()->resolved(Palette::isDarkAppearance(palette())));
}

} // namespace wendroft
