#pragma once

#include <QTimer>
#include <QWidget>

namespace wendroft {

// A small spinning progress indicator of no determinate length, hidden while stopped.
class ChatSpinner : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatSpinner)

public:
    explicit ChatSpinner(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const { return m_timer.isActive(); }

    QSize sizeHint() const override { return { 14, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace wendroft
