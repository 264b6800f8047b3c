#pragma once

#include <QPointF>

namespace wendroft {

class MarkdownTextView;

// The edits a plain click makes in the editing view: a task's checkbox toggles, and a click well
// below the last line adds a paragraph there. Main thread only.
class ClickEdits
{
    Q_DISABLE_COPY_MOVE(ClickEdits)

public:
    explicit ClickEdits(MarkdownTextView& view);

    // A checkbox toggles its task and leaves the selection where it was; false for no checkbox.
    bool toggleTaskAt(QPointF viewportPoint);
    // When the last line has text and the click is well below it; false otherwise.
    bool appendParagraphBelowContent(QPointF viewportPoint);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
