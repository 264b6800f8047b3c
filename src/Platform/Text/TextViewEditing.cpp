/*
 * Carries out the view's editing commands: typing, deleting, replacing, undo and redo. Each edit
 * asks shouldChangeText, which refuses in a read-only view and otherwise notes the state for undo,
 * then changes the storage, and ends with didChangeText, which completes the undo record and
 * refreshes what depends on the text. Deletions all pass through deleteRange, and the newline,
 * line break and tab commands through insertText.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/TextStorage.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace wendroft {

// A true result has opened an undo record, so the caller has to make the change and then call
// didChangeText to complete it.
bool TextView::shouldChangeText(TextRange range, const std::optional<QString>&)
{
    if (!m_editable)
        return false;
    m_undoRecording.willChange(range, m_selection);
    return true;
}

void TextView::didChangeText()
{
    m_undoRecording.didChange(m_selection);
    m_scrolling.updateScrollBars();
    m_marks.refreshFindMatches();
    m_marks.scheduleSpellCheck();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    emit textChanged();
}

void TextView::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    // A given range takes the place of the selection. Either is clamped, as it may have been
    // worked out for a longer text.
    const TextRange range
        = replacementRange.value_or(m_selection.range()).clamped(m_storage.length());
    if (text.isEmpty() && range.isEmpty())
        return;
    const bool allowed = m_undoRecording.joining(
        UndoCoalescing::Typing, [&] { return shouldChangeText(range, text); });
    if (!allowed)
        return;
    m_storage.replaceCharacters(range, AttributedString(text, m_typing.attributes()));
    // Kept across setSelection, because moving the caret can change the typing attributes.
    const Attributes typing = m_typing.attributes();
    setSelection(TextSelection::caret(range.location + int(text.size())), SelectionReason::Edit);
    m_typing.set(typing); // what was typed keeps the look it was typed in
    didChangeText();
    scrollRangeToVisible(m_selection.range());
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertLineBreak()
{
    insertText(QString(QChar(0x2028)));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab()
{ }

void TextView::deleteRange(TextRange range, UndoCoalescing coalescing)
{
    range = range.clamped(m_storage.length());
    // Returns before the undo recording is touched, so a deletion with nothing to delete leaves no
    // step behind.
    if (range.isEmpty())
        return;
    const bool allowed
        = m_undoRecording.joining(coalescing, [&] { return shouldChangeText(range, QString()); });
    if (!allowed)
        return;
    m_storage.deleteCharacters(range);
    setSelection(TextSelection::caret(range.location), SelectionReason::Edit);
    didChangeText();
    scrollRangeToVisible(m_selection.range());
}

// Backspace and Delete remove a whole user-perceived character: an emoji sequence joined by
// ZWJ, or a letter with its combining marks.
void TextView::deleteBackward()
{
    // A selection is removed as an undo step of its own. Single characters are marked
    // DeleteBackward, so a run of them can be undone together.
    if (!m_selection.isEmpty()) {
        deleteRange(m_selection.range(), UndoCoalescing::None);
        return;
    }
    const int head = m_selection.head;
    const int start = CaretNavigator::previousCharacter(m_storage.text(), head);
    deleteRange({ start, head - start }, UndoCoalescing::DeleteBackward);
}

void TextView::deleteForward()
{
    if (!m_selection.isEmpty()) {
        deleteRange(m_selection.range(), UndoCoalescing::None);
        return;
    }
    const int head = m_selection.head;
    const int end = CaretNavigator::nextCharacter(m_storage.text(), head);
    deleteRange({ head, end - head }, UndoCoalescing::DeleteForward);
}

void TextView::deleteByMovement(TextMovement movement)
{
    if (!m_selection.isEmpty()) {
        deleteRange(m_selection.range(), UndoCoalescing::None);
        return;
    }
    // The deleted range is what the movement would select from the caret, so deleting by word or
    // line agrees with moving by it.
    deleteRange(m_mover.moved(movement, true).range(), UndoCoalescing::None);
}

void TextView::deleteWordBackward()
{
    deleteByMovement(TextMovement::WordBackward);
}

void TextView::deleteWordForward()
{
    deleteByMovement(TextMovement::WordForward);
}

void TextView::deleteToBeginningOfLine()
{
    deleteByMovement(TextMovement::LineStart);
}

void TextView::deleteToEndOfLine()
{
    deleteByMovement(TextMovement::LineEnd);
}

void TextView::deleteToBeginningOfParagraph()
{
    deleteByMovement(TextMovement::ParagraphStart);
}

void TextView::deleteToEndOfParagraph()
{
    deleteByMovement(TextMovement::ParagraphEnd);
}

bool TextView::replaceCharacters(TextRange range, const AttributedString& text, TextSelection after)
{
    range = range.clamped(m_storage.length());
    // Coalescing is broken here and again at the end, so the replacement joins neither the typing
    // before it nor the typing after it.
    breakUndoCoalescing();
    if (!shouldChangeText(range, text.string()))
        return false;
    m_storage.replaceCharacters(range, text);
    didChangeText();
    setSelection(after, SelectionReason::Edit);
    breakUndoCoalescing();
    scrollRangeToVisible(m_selection.range());
    return true;
}

void TextView::undo()
{
    // Text still being composed is settled first, so that undo does not change the storage
    // underneath it. A view without an undo manager does nothing more.
    finishComposition();
    if (UndoManager* undo = undoManager())
        undo->undo();
}

void TextView::redo()
{
    finishComposition();
    if (UndoManager* undo = undoManager())
        undo->redo();
}

} // namespace wendroft
