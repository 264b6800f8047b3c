#pragma once

#include <QImage>
#include <QWidget>

namespace wendroft {

// The picture of a dragged block that follows the pointer; clicks pass through it.
class DragGhostView : public QWidget
{
    Q_OBJECT

public:
    DragGhostView(QImage image, QWidget* parent);

    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace wendroft
