#pragma once

#include <QPointF>

class QMouseEvent;

namespace wendroft {

class MarkdownTextView;

// The primary presses the editing view handles itself, before the standard caret placement and
// drag selection: a task's checkbox toggles, a link or footnote opens with Control, math, a
// drawing or an image is selected or opened, and a click well below the last line adds a
// paragraph there. Main thread only.
class ClickEdits
{
    Q_DISABLE_COPY_MOVE(ClickEdits)

public:
    explicit ClickEdits(MarkdownTextView& view);

    // True when the press with its click count (1, 2, 3) was taken.
    bool take(const QMouseEvent& event, int clickCount);

private:
    // A checkbox toggles its task and leaves the selection where it was; false for no checkbox.
    bool toggleTaskAt(QPointF viewportPoint);
    // When the last line has text and the click is well below it; false otherwise.
    bool appendParagraphBelowContent(QPointF viewportPoint);

    MarkdownTextView& m_view;
};

} // namespace wendroft
