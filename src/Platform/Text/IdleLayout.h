#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

namespace wendroft {

class TextView;

// Layout of one view's text while nothing else happens: estimated paragraph heights become
// exact in small slices, after typing pauses, the text on screen kept still.
class IdleLayout : public QObject
{
    Q_DISABLE_COPY_MOVE(IdleLayout)

public:
    explicit IdleLayout(TextView& view);

    void schedule();
    void noteEdit() { m_lastEdit.start(); }
    // The part of the scroll offset below the scroll bar's whole points.
    qreal scrollFraction() const { return m_scrollFraction; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void refineEstimatedHeights();

    TextView& m_view;
    QBasicTimer m_timer;
    QElapsedTimer m_lastEdit;
    qreal m_scrollFraction = 0;
};

} // namespace wendroft
