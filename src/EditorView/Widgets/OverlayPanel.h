#pragma once

#include <QWidget>

namespace wendroft {

// A floating panel of the editor's widgets: a frameless child of the editor's window drawn above
// everything else in it, with a rounded translucent background and a hairline border. It never
// takes the keyboard focus, so the text view keeps the focus and the selection while the panel is
// shown and clicked; as a child of the window it also works where the system places no windows
// for us. Main thread only.
class OverlayPanel : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayPanel(qreal cornerRadius, QWidget* parent = nullptr);

    // Shows the panel in window at frame (window coordinates), fading it in when it was hidden.
    void present(QWidget& window, const QRect& frame);
    // Hides the panel; it stays a child of its window.
    void dismiss();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
};

} // namespace wendroft
