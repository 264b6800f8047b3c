#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QRectF>
#include <QVariantAnimation>

#include <functional>

class QPainter;

namespace wendroft {

class TextView;

// A caret of its own for a text view: a thin rounded bar that glides to each new caret position
// and blinks with soft fades. The view still decides where and whether a caret stands (its
// caretRect and focus); the bar follows it, in container coordinates so that scrolling never
// glides. The host calls sync after anything that may move or hide its caret, draws the bar
// with draw and no caret of its own. Main thread only.
class SmoothCaret : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmoothCaret)

public:
    enum class Restart { No, Yes };

    static constexpr qreal kWidth = 2;
    static constexpr qreal kMinimumHeight = 10;
    static constexpr qreal kGlideLimit = 320; // longer moves jump
    static constexpr int kGlideMs = 100;
    static constexpr int kBlinkDelayMs = 500; // solid after each restart
    static constexpr int kBlinkPeriodMs = 1200;
    static constexpr int kReducedBlinkPeriodMs = 1000;
    static constexpr qreal kScaleWithoutWindow = 2;

    explicit SmoothCaret(TextView& host);
    ~SmoothCaret() override;

    // Brings the bar in line with the host's caret; Restart::Yes starts the blink over even
    // when the caret did not move.
    void sync(Restart restart);
    // The same, one turn of the event loop later.
    void syncSoon(Restart restart);
    // Puts the bar at the host's caret at once, without a glide: the text under it moved.
    void follow();
    void setColor(const QColor& color);
    // Draws the bar in viewport coordinates.
    void draw(QPainter& painter);

    // The system's Reduce Motion setting: no glides, a blink without fades.
    std::function<bool()> reduceMotion;

    bool isShown() const { return m_shown; }
    bool isGliding() const { return m_glide.state() == QAbstractAnimation::Running; }
    QRectF target() const { return m_target; } // container coordinates
    qreal opacity() const;

    // The bar for a caret rect: trimmed by inset at both ends, edges on device pixels.
    static QRectF barRect(const QRectF& caret, qreal inset, qreal scale);
    // The bar's opacity at a time after the blink's restart.
    static qreal blinkOpacity(qint64 msSinceRestart, bool reduceMotion);

private:
    bool shouldShow() const;
    bool reducesMotion() const;
    qreal verticalInset() const;
    qreal scale() const;
    QRectF caretBar() const; // container coordinates
    QRectF shownRect() const; // container coordinates, mid-glide included
    void place(const QRectF& rect);
    void move(const QRectF& rect);
    void restartBlink();
    void hide();
    void damage();

    TextView& m_host;
    QColor m_color;
    bool m_shown = false;
    QRectF m_target;
    QVariantAnimation m_glide;
    QVariantAnimation m_blinkTicks; // only asks for repaints; the opacity comes from the clock
    QElapsedTimer m_blinkClock;
    QRectF m_painted; // viewport coordinates of the last bar drawn
    qreal m_paintedOpacity = -1;
};

} // namespace wendroft
