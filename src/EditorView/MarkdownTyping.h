#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>

class QKeyEvent;

namespace wendroft {

class MarkdownTextView;
struct Preedit;

// Typing in the rich editing view by the block rules: text, compositions, Return and hard
// breaks, plain text with several lines, Tab and Shift-Tab. A caret on a divider or a selection
// across blocks is dealt with first by the operations; the rest falls back on the text view's
// standard typing. Made on demand over the view's public side, without state. Main thread only.
class MarkdownTyping
{
    Q_DISABLE_COPY_MOVE(MarkdownTyping)

public:
    explicit MarkdownTyping(MarkdownTextView& view);

    // Every "/" typed at a caret is offered to the widgets, whichever way it came in (keys or an
    // input method); one typed over a selection inside one paragraph only replaces it, while one
    // typed where a selection across blocks was deleted first goes in at the caret left behind.
    void insertText(const QString& text, std::optional<TextRange> replacementRange);
    // The placeholder gives way to a composition, and the caret follows the composition's own.
    void setMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange);
    void unmarkText();
    void insertNewline();
    void insertHardBreak();
    // Inserts text literally: lines become paragraphs (in a table cell, hard breaks).
    void insertPlainText(const QString& text);
    void insertTab();
    void insertBacktab();
    // Shift-Return alone breaks the line; false for any other key.
    bool takeKey(const QKeyEvent& event);

private:
    // AtCaret: typed by the block rules at a caret, also at the one left by deleting a selection
    // across blocks first. Otherwise: in place of a selection, into a composition, or not at all.
    enum class Typed { AtCaret, Otherwise };

    Typed typeText(const QString& text, std::optional<TextRange> replacementRange);
    void showMarkedText(const Preedit& preedit, std::optional<TextRange> replacementRange);
    // Deletes range as one undo step and answers the selection after it; none (with a beep) when
    // the deletion is refused.
    std::optional<TextRange> deleteFirst(TextRange range);

    MarkdownTextView& m_view;
};

} // namespace wendroft
