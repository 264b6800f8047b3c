#pragma once

#include <QPointer>
#include <QWidget>

namespace wendroft {

class SlashListView;
struct SlashItem;

// Draws the slash menu's rows (icon tile, title, Markdown hint) and reports the row under the
// pointer to its list; only the rows that meet the area being redrawn are drawn.
class SlashCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit SlashCanvas(SlashListView& owner);

    // The row under a point in canvas coordinates, whatever its x; none outside the rows.
    std::optional<int> rowAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void drawRow(QPainter& painter, const SlashItem& item, const QRect& row, bool dark);
    void drawIcon(QPainter& painter, const SlashItem& item, const QRectF& tile, bool dark);

    QPointer<SlashListView> m_owner;
};

} // namespace wendroft
