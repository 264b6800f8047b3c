#pragma once

#include <QWidget>

namespace wendroft {

// The line where a dragged block would land, with a dot at its left end; clicks pass through.
class DropIndicatorView : public QWidget
{
    Q_OBJECT

public:
    explicit DropIndicatorView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace wendroft
