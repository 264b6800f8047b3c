#pragma once

#include <QAbstractButton>

namespace wendroft {

// The round send and stop button: a symbol in white on the brand colour. A press dims it; a click
// counts only when released inside. The panel sets its symbol, whether it is enabled and its alpha.
class CircleButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CircleButton)

public:
    explicit CircleButton(int diameter, QWidget* parent = nullptr);

    // The symbol's name and the label read out and shown as the tool tip.
    void setSymbol(const QString& name, const QString& label);
    const QString& symbolName() const { return m_symbol; }
    void setAlpha(qreal alpha);
    qreal alpha() const { return m_alpha; }

    QSize sizeHint() const override { return { m_diameter, m_diameter }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    QString m_symbol;
    qreal m_alpha = 1.0;
};

} // namespace wendroft
