#pragma once

#include "Platform/Text/TextRange.h"

#include <QObject>
#include <QPixmap>
#include <QPoint>

#include <optional>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

namespace wendroft {

class TextView;

// Text dragged out of and dropped into one view. A drop of the view's own drag without the copy
// modifier moves the text, as one undo step. It takes the drag-over and drop events of the view's
// viewport.
class TextDrag : public QObject
{
    Q_DISABLE_COPY_MOVE(TextDrag)

public:
    explicit TextDrag(TextView& view);

    // The selection the view's own drag started from, while that drag is under way.
    std::optional<TextRange> source() const { return m_source; }
    void setSource(std::optional<TextRange> range) { m_source = range; }
    // Drags the selection until it is dropped; false when there is nothing to drag.
    bool start();
    bool movesOwnText(const QDropEvent& event) const;
    bool drop(const QMimeData& data, int index, bool moving);
    // The text of range as drawn, without its highlight, on a transparent ground.
    QPixmap pixmap(TextRange range, QPoint* hotSpot) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Accepts a drag over an editable view of data it can insert, as a move or a copy.
    void dragMoved(QDragMoveEvent& event) const;
    // Drops at the insertion point under the event through the view's dropMimeData.
    void dropped(QDropEvent& event);

    TextView& m_view;
    std::optional<TextRange> m_source;
};

} // namespace wendroft
