#pragma once

#include "Platform/Text/DynamicColor.h"

#include <QWidget>

namespace wendroft {

// A rounded panel filled and bordered with colours resolved for the appearance when drawn.
class PanelView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelView)

public:
    explicit PanelView(QWidget* parent = nullptr);

    void setFill(DynamicColorPtr fill);
    void setBorder(DynamicColorPtr border);
    void setRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColorPtr m_fill;
    DynamicColorPtr m_border;
    qreal m_radius = 8;
};

} // namespace wendroft
