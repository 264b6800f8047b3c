#pragma once

#include "Platform/Text/TextRange.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>

#include <optional>

class QMouseEvent;

namespace wendroft {

class AttributedString;
class TextView;

enum class SelectionGranularity { Character, Word, Paragraph };

// Selecting with the primary button in one view: single, double and triple clicks place the
// caret or select a word or paragraph, a drag extends by that unit and scrolls past the
// viewport's edge, and a press inside the selection waits to see whether it starts a text drag.
class MouseSelection : public QObject
{
    Q_DISABLE_COPY_MOVE(MouseSelection)

public:
    explicit MouseSelection(TextView& view);

    // The proposed range grown to whole units of granularity in text.
    static TextRange selectionRange(
        const AttributedString& text, TextRange proposed, SelectionGranularity granularity);

    // Counts a primary press: 1, 2 or 3 when close in time and place to the one before.
    int countClick(const QMouseEvent& event);
    void press(const QMouseEvent& event, int clickCount);
    enum class Move { NotSelecting, Selecting, StartsTextDrag };
    Move move(const QMouseEvent& event);
    void release(const QMouseEvent& event);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void extendTo(QPointF viewportPoint);
    void autoScroll();

    TextView& m_view;
    int m_clicks = 0;
    QElapsedTimer m_lastClick;
    QPointF m_lastClickPoint;
    SelectionGranularity m_granularity = SelectionGranularity::Character;
    TextRange m_origin;
    bool m_selecting = false;
    std::optional<QPointF> m_pressInSelection; // a press that may start a text drag
    QPointF m_lastPoint;
    QBasicTimer m_autoScroll;
};

} // namespace wendroft
