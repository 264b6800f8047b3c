/*
 * Draws a ring of twelve ticks whose brightness a timer moves round; start() and stop() switch
 * timer and visibility together, so a stopped spinner asks for no repaints.
 */
#include "AI/UI/ChatSpinner.h"

#include "Appearance/Palette.h"

#include <QPainter>

#include <algorithm>

namespace wendroft {
namespace {

constexpr int kSteps = 12;

} // namespace

ChatSpinner::ChatSpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(14, 14);
    m_timer.setInterval(1000 / kSteps);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSteps;
        update();
    });
    // Hidden explicitly, so that showing the parent does not reveal it before start().
    hide();
}

void ChatSpinner::start()
{
    show();
    if (!m_timer.isActive())
        m_timer.start();
}

void ChatSpinner::stop()
{
    m_timer.stop();
    hide();
}

void ChatSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = Palette::textSecondary()->resolved(Palette::isDarkAppearance(palette()));
    const qreal radius = std::min(width(), height()) / 2.0;
    for (int i = 0; i < kSteps; ++i) {
        QColor tick = colour;
        // The tick at m_step is the faintest and the one before it the brightest, so the bright
        // end travels clockwise: at step 3, tick 3 gets 0.15 and tick 2 gets 0.15 + 0.85 * 11 /
        // 12, about 0.93.
        tick.setAlphaF(0.15 + 0.85 * ((i + kSteps - m_step) % kSteps) / qreal(kSteps));
        painter.setPen(QPen(tick, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.rotate(360.0 / kSteps);
    }
}

} // namespace wendroft
