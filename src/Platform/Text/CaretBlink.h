#pragma once

#include <QBasicTimer>
#include <QObject>

namespace wendroft {

class TextView;

// The blink of one view's caret: shown afresh whenever the caret moves, blinking at the
// platform's rate while the view has focus, hidden once focus leaves.
class CaretBlink : public QObject
{
    Q_DISABLE_COPY_MOVE(CaretBlink)

public:
    explicit CaretBlink(TextView& view);

    bool isShown() const { return m_shown; }
    void restart();
    void stop();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void damage() const;

    TextView& m_view;
    QBasicTimer m_timer;
    bool m_shown = true;
};

} // namespace wendroft
