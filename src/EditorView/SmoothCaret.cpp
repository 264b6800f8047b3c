/*
 * Draws a text caret that glides between places and fades as it blinks. sync and follow decide
 * whether it shows and where; the target is kept in container coordinates and converted to the
 * viewport for painting. Two animations drive the repaints: one supplies the gliding rect, the
 * other only ticks, while the opacity comes from a clock started at the last blink restart. damage
 * remembers the area last covered, so that the old bar is erased together with drawing the new
 * one.
 */
#include "EditorView/SmoothCaret.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QEasingCurve>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace wendroft {

namespace {

QEasingCurve glideCurve()
{
    // Steep at first and flat at the end: the caret covers most of the way early and then settles.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment({ 0.2, 0.9 }, { 0.3, 1.0 }, { 1, 1 });
    return curve;
}

qreal easeInOut(qreal progress)
{
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment({ 0.42, 0 }, { 0.58, 1 }, { 1, 1 });
        return bezier;
    }();
    return curve.valueForProgress(progress);
}

qreal aligned(qreal value, qreal scale)
{
    // Snaps to whole device pixels, which keeps the bar's edges sharp: at scale 2, 10.3 becomes 21
    // device pixels, or 10.5.
    return std::round(value * scale) / scale; // halves away from zero
}

} // namespace

SmoothCaret::SmoothCaret(TextView& host)
    : m_host(host)
    , m_color(host.palette().color(QPalette::Highlight))
{
    m_glide.setDuration(kGlideMs);
    m_glide.setEasingCurve(glideCurve());
    connect(&m_glide, &QVariantAnimation::valueChanged, this, [this] { damage(); });
    m_blinkTicks.setStartValue(0.0);
    m_blinkTicks.setEndValue(1.0);
    m_blinkTicks.setDuration(kBlinkPeriodMs);
    m_blinkTicks.setLoopCount(-1);
    // The tick's own value is not used. A repaint is asked for only when the opacity differs
    // visibly from the one last painted, so the solid and dark phases cause none.
    connect(&m_blinkTicks, &QVariantAnimation::valueChanged, this, [this] {
        if (std::abs(opacity() - m_paintedOpacity) > 0.01)
            damage();
    });
}

SmoothCaret::~SmoothCaret() = default;

QRectF SmoothCaret::barRect(const QRectF& caret, qreal inset, qreal scale)
{
    // With a caret from 10.3 to 30, an inset of 2 and scale 2, the top lands on 12.5 and the
    // bottom on 28. The minimum height keeps a large inset from making the bar vanish or turn
    // negative.
    const qreal top = aligned(caret.top() + inset, scale);
    const qreal bottom = aligned(caret.bottom() - inset, scale);
    const qreal x = aligned(caret.left() - 1, scale);
    return { x, top, kWidth, std::max(kMinimumHeight, bottom - top) };
}

// Keyframes 1, 1, 0, 0, 1: solid, a short fade out, off, a fade in. Under Reduce Motion half a
// second on and half off, without fades.
qreal SmoothCaret::blinkOpacity(qint64 msSinceRestart, bool reduceMotion)
{
    // The caret stays solid for a while after each restart, so it does not blink off during steady
    // typing.
    if (msSinceRestart < kBlinkDelayMs)
        return 1;
    const qint64 elapsed = msSinceRestart - kBlinkDelayMs;
    if (reduceMotion)
        return elapsed % kReducedBlinkPeriodMs < kReducedBlinkPeriodMs / 2 ? 1 : 0;
    // The position within the period, from 0 up to but not including 1. At 0.52 the fade out is
    // half done and the opacity is 0.5; at 0.95 the fade in is at the same point.
    const qreal t = qreal(elapsed % kBlinkPeriodMs) / kBlinkPeriodMs;
    if (t < 0.46)
        return 1;
    if (t < 0.58)
        return 1 - easeInOut((t - 0.46) / 0.12);
    if (t < 0.9)
        return 0;
    return easeInOut((t - 0.9) / 0.1);
}

qreal SmoothCaret::opacity() const
{
    if (!m_shown)
        return 0;
    return m_blinkClock.isValid() ? blinkOpacity(m_blinkClock.elapsed(), reducesMotion()) : 1;
}

bool SmoothCaret::reducesMotion() const
{
    // Without a callback set, motion is not reduced.
    return reduceMotion && reduceMotion();
}

qreal SmoothCaret::scale() const
{
    return m_host.window()->windowHandle() ? m_host.devicePixelRatioF() : kScaleWithoutWindow;
}

bool SmoothCaret::shouldShow() const
{
    // A composition shows its own caret, also over a selection it is about to replace.
    const bool placed = m_host.composition().isActive() ? m_host.composition().preedit().cursor >= 0
                                                        : m_host.selection().isEmpty();
    return placed && m_host.isVisible() && m_host.isActiveWindow() && m_host.hasFocus()
        && m_host.textGeometry().caretRect().height() > 1;
}

qreal SmoothCaret::verticalInset() const
{
    const AttributedString& text = m_host.textStorage().text();
    if (text.isEmpty())
        return 0;
    // A caret at the end of the text has no character of its own and takes the style of the last
    // one.
    const int at = std::clamp(m_host.selectedRange().location, 0, text.length() - 1);
    const auto value = text.attribute(kParagraphStyleAttribute, at);
    const auto style = value ? value->as<ParagraphStyle>() : nullptr;
    // A line spacing of 5 gives an inset of 4, which barRect takes off at both top and bottom;
    // spacing of 1 or less gives none.
    return style ? std::max<qreal>(0, style->lineSpacing - 1) : 0;
}

void SmoothCaret::sync(Restart restart)
{
    if (!shouldShow()) {
        hide();
        return;
    }
    const QRectF rect = caretBar();
    // A caret that was hidden appears in place, as there is nowhere to glide from. One already
    // shown glides to a new target, and one that has not moved starts its blink again only on
    // request.
    if (!m_shown) {
        place(rect);
        m_shown = true;
        restartBlink();
    } else if (rect != m_target) {
        move(rect);
        restartBlink();
    } else if (restart == Restart::Yes) {
        restartBlink();
    }
}

void SmoothCaret::follow()
{
    if (!m_shown || !shouldShow()) {
        sync(Restart::No);
        return;
    }
    // Jumps to the new place without a glide and without restarting the blink. A glide under way
    // is ended too, even if its target is unchanged.
    if (const QRectF rect = caretBar(); rect != m_target || isGliding())
        place(rect);
}

QRectF SmoothCaret::caretBar() const
{
    const QRectF caret = m_host.textGeometry().caretRect();
    // Container coordinates do not change with scrolling, so scrolling alone does not look like a
    // caret move.
    const QPointF origin = m_host.textGeometry().containerPointFromViewport(caret.topLeft());
    return barRect(QRectF(origin, caret.size()), verticalInset(), scale());
}

void SmoothCaret::syncSoon(Restart restart)
{
    // Runs once control is back in the event loop; with this as context, the call is dropped if
    // the caret is destroyed first.
    QTimer::singleShot(0, this, [this, restart] { sync(restart); });
}

void SmoothCaret::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    damage();
}

QRectF SmoothCaret::shownRect() const
{
    return isGliding() ? m_glide.currentValue().toRectF() : m_target;
}

void SmoothCaret::place(const QRectF& rect)
{
    m_glide.stop();
    m_target = rect;
    damage();
}

void SmoothCaret::move(const QRectF& rect)
{
    // Read before place, which stops the glide and overwrites the target. A caret caught in
    // mid-glide thus sets off from where it is seen, not from where it was heading.
    const QRectF from = shownRect();
    const QLineF path(from.topLeft(), rect.topLeft());
    const bool animated = !reducesMotion() && path.length() < kGlideLimit;
    place(rect);
    if (!animated)
        return;
    m_glide.setStartValue(from);
    m_glide.setEndValue(rect);
    m_glide.start();
}

void SmoothCaret::restartBlink()
{
    m_blinkClock.start();
    m_blinkTicks.setDuration(reducesMotion() ? kReducedBlinkPeriodMs : kBlinkPeriodMs);
    // Starting a running animation has no effect, so it is stopped first to begin a full period.
    m_blinkTicks.stop();
    m_blinkTicks.start();
    damage();
}

void SmoothCaret::hide()
{
    if (!m_shown)
        return;
    // Cleared before damage, which then counts no new area and only erases the bar last painted.
    m_shown = false;
    m_glide.stop();
    m_blinkTicks.stop();
    damage();
}

void SmoothCaret::damage()
{
    const QRectF now
        = m_shown ? m_host.textGeometry().viewportRectFromContainer(shownRect()) : QRectF();
    // Covers the old and the new bar at once. The extra pixel on each side takes in the soft edges
    // of antialiasing.
    const QRectF dirty = m_painted.united(now);
    if (!dirty.isEmpty())
        m_host.viewport()->update(dirty.toAlignedRect().adjusted(-1, -1, 1, 1));
    m_painted = now;
}

void SmoothCaret::draw(QPainter& painter)
{
    // Recorded even when nothing is drawn, since the blink ticks compare against it to notice when
    // the caret fades back in.
    m_paintedOpacity = opacity();
    if (!m_shown || m_paintedOpacity <= 0)
        return;
    const QRectF bar = m_host.textGeometry().viewportRectFromContainer(shownRect());
    m_painted = bar;
    QPainterPath path;
    path.addRoundedRect(bar, 1, 1);
    QColor color = m_color;
    // The blink scales the colour's own alpha: 0.8 at half opacity gives 0.4.
    color.setAlphaF(float(color.alphaF() * m_paintedOpacity));
    painter.save();
    // A caret standing in a table cell shows only where the cell's text does; a glide between
    // two places in sight stays in sight.
    if (!isGliding()) {
        if (const auto box = m_host.layoutManager().tableScroller().cellClipRect(
                m_host.selectedRange().location)) {
            // Intersecting keeps the clip the painter came with; restore then lifts the cell's
            // clip again.
            painter.setClipRect(
                m_host.textGeometry().viewportRectFromContainer(*box), Qt::IntersectClip);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.restore();
}

} // namespace wendroft
