/*
 * Animates widgets by putting them at the start of a change and letting a Qt animation carry them
 * to the end. Fades run through one pair of opacity helpers that hide the difference between
 * windows and child widgets. Running animations are kept as named children of the widget, which is
 * how a later call finds the one it must replace. Both fading entry points share the same fade,
 * and showing a panel adds a delayed check of the final opacity.
 */
#include "Platform/Widgets/ViewAnimations.h"

#include "Support/Accessibility.h"
#include "Support/Dispatch.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QRect>
#include <QVariantAnimation>
#include <QWidget>

namespace wendroft {
namespace {

constexpr int kDurationMs = 120;
// Longer than kDurationMs, so a fade that ran normally (120 ms) is over before the check at 400
// ms.
constexpr int kFadeFixDelayMs = 400;

// One name for each kind of animation, so that a new glide stops an earlier glide but not a fade.
constexpr const char* kFadeInName = "wendroft.fadeIn";
constexpr const char* kGlideName = "wendroft.glide";
constexpr const char* kShowName = "wendroft.showAsChild";

QEasingCurve easeOut()
{
    // The common ease-out timing curve: control points (0, 0) and (0.58, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// A window fades through its window opacity, a child widget through an opacity effect that is
// removed again at full opacity; a child showing another effect cannot fade.
bool canFade(const QWidget& view)
{
    return view.isWindow() || !view.graphicsEffect()
        || qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
}

qreal opacity(const QWidget& view)
{
    if (view.isWindow())
        return view.windowOpacity();
    const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void setOpacity(QWidget& view, qreal value)
{
    if (view.isWindow()) {
        view.setWindowOpacity(value);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect());
    // Setting a null effect deletes the old one, so the next fade of a child has to make a new
    // effect.
    if (value >= 1.0) {
        if (effect)
            view.setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(&view);
        view.setGraphicsEffect(effect);
    }
    effect->setOpacity(value);
}

// A new animation of the same name replaces a running one.
void stopRunning(QWidget& view, const char* name)
{
    auto* running
        = view.findChild<QAbstractAnimation*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (running) {
        // The name goes first: stop() only schedules the deletion of an animation started with
        // DeleteWhenStopped, and until then a search by name could still find it.
        running->setObjectName(QString());
        running->stop();
    }
}

template <typename Animation> Animation* prepare(Animation* animation, const char* name)
{
    animation->setObjectName(QLatin1String(name));
    animation->setDuration(kDurationMs);
    animation->setEasingCurve(easeOut());
    return animation;
}

void fadeFromTransparent(QWidget& view, const char* name)
{
    stopRunning(view, name);
    auto* animation = prepare(new QVariantAnimation(&view), name);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, &view,
        [&view](const QVariant& value) { setOpacity(view, value.toReal()); });
    setOpacity(view, 0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void fadeIn(QWidget& view)
{
    if (Accessibility::reduceMotion() || !canFade(view))
        return;
    fadeFromTransparent(view, kFadeInName);
}

void glide(QWidget& view, const QRect& frame)
{
    if (Accessibility::reduceMotion()) {
        view.setGeometry(frame);
        return;
    }
    // Read before setGeometry, which moves the widget to its final place.
    const QPoint shown = view.pos(); // mid-slide, this is where the running glide shows it
    stopRunning(view, kGlideName);
    view.setGeometry(frame);
    if (shown == frame.topLeft())
        return;
    auto* animation = prepare(new QPropertyAnimation(&view, "pos", &view), kGlideName);
    animation->setStartValue(shown);
    animation->setEndValue(frame.topLeft());
    // The size stays as frame gives it; only the position goes back, so that the slide has no jump
    // at its start.
    view.move(shown);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void showAsChildOf(QWidget& panel, QWidget& parent)
{
    // Asked before setParent, which hides the widget and would make a visible panel look like a
    // hidden one.
    const bool wasHidden = !panel.isVisible();
    if (!panel.parentWidget())
        panel.setParent(&parent, panel.windowFlags());
    const bool fade = wasHidden && !Accessibility::reduceMotion() && canFade(panel);
    // Set before show(), so that the panel does not flash at full opacity. Without a fade, 1.0
    // clears what an interrupted one may have left.
    if (wasHidden)
        setOpacity(panel, fade ? 0.0 : 1.0);
    panel.raise();
    panel.show();
    if (!fade)
        return;
    fadeFromTransparent(panel, kShowName);
    afterDelay(kFadeFixDelayMs, &panel, [&panel] {
        if (panel.isVisible() && opacity(panel) < 1.0)
            setOpacity(panel, 1.0);
    });
}

} // namespace wendroft
