#pragma once

#include "Platform/Text/DynamicColor.h"

#include <QAbstractButton>

namespace wendroft {

// A small icon button of the status bar, lit while the pane or mode it stands for is on. Its tint:
// the primary text colour while hovered, else its active colour (secondary text when it has none)
// while active, else the tertiary text colour. Main thread only.
class StatusIconButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusIconButton)

public:
    StatusIconButton(const QString& symbol, const QString& tip, QWidget* parent = nullptr);

    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    void setActiveColor(DynamicColorPtr color);
    bool isHovered() const { return m_hovered; }
    // The colour the icon is drawn in now.
    DynamicColorPtr tint() const;

    QSize sizeHint() const override { return { 22, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_symbol;
    bool m_isActive = false;
    DynamicColorPtr m_activeColor;
    bool m_hovered = false;
};

} // namespace wendroft
