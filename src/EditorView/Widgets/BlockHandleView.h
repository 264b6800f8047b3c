#pragma once

#include <QWidget>

#include <optional>

namespace wendroft {

class BlockHandleController;

// The handle's two halves: "+" on the left adds a block, the grip on the right opens the block
// menu or drags the block. Always kHandleSize; it reports presses to its controller.
class BlockHandleView : public QWidget
{
    Q_OBJECT

public:
    enum class Zone { Add, Grip };

    BlockHandleView(BlockHandleController& controller, QWidget* parent);

    Zone zone(QPointF point) const;
    std::optional<Zone> hovered() const { return m_hovered; }
    std::optional<Zone> pressed() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF zoneRect(Zone zone) const;
    void setHovered(std::optional<Zone> zone);
    void setPressed(std::optional<Zone> zone);

    BlockHandleController& m_controller;
    std::optional<Zone> m_hovered;
    std::optional<Zone> m_pressed;
    bool m_tracking = false; // a press being followed
    std::optional<Zone> m_pressZone;
};

} // namespace wendroft
