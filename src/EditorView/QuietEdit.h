#pragma once

#include "Platform/Text/TextRange.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace wendroft {

class MarkdownTextView;

// Short typing and deletion inside the caret's paragraph, run so that only that paragraph is
// restyled and laid out again, at once and before anything paints: the layout manager then
// repaints the paragraph's band alone, or the whole view when the paragraph's bottom moved or
// the view scrolled. Main thread only.
class QuietEdit
{
    Q_DISABLE_COPY_MOVE(QuietEdit)

public:
    static constexpr int kTypingLimit = 16; // UTF-16 units typed as a quiet edit

    explicit QuietEdit(MarkdownTextView& view);

    // While an edit runs quietly its restyle leaves the neighbouring paragraphs alone.
    bool isRunning() const { return m_running.has_value(); }
    // Runs one standard insertion or deletion, quietly where the caret's paragraph allows it.
    void run(const std::function<void()>& edit);

private:
    // The caret's paragraph where a quiet edit started: its bottom and the scroll then.
    struct Start
    {
        int paragraph = 0;
        qreal bottom = 0;
        qreal scroll = 0;
    };
    struct CaretParagraph
    {
        TextRange range;
        qreal bottom = 0;
    };

    std::optional<CaretParagraph> caretParagraph() const;

    MarkdownTextView& m_view;
    std::optional<Start> m_running;
};

} // namespace wendroft
