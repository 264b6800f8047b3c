/*
 * Carries out typing, deletion and replacement in one pattern: clamp the range, ask
 * shouldChangeText, change the storage, set the selection and call didChangeText, then scroll to
 * the result. A refusal ends the edit before the storage is touched. Typing and deletion ask under
 * an UndoCoalescing kind and put the storage change between the two TypingDamage calls;
 * replaceCharacters instead breaks coalescing before and after itself.
 */
#include "Platform/Text/TextEditing.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/SelectionMover.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"
#include "Platform/Text/TypingDamage.h"
#include "Platform/Text/UndoRecording.h"

namespace wendroft {

TextEditing::TextEditing(
    TextView& view, UndoRecording& undoRecording, SelectionMover& mover, TypingDamage& damage)
    : m_view(view)
    , m_undoRecording(undoRecording)
    , m_mover(mover)
    , m_damage(damage)
{ }

void TextEditing::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    TextStorage& storage = m_view.textStorage();
    // Without a replacement range the selection is replaced; a range reaching past the text is cut
    // to it.
    const TextRange range
        = replacementRange.value_or(m_view.selectedRange()).clamped(storage.length());
    // Empty text over a non-empty range still goes on, as a deletion.
    if (text.isEmpty() && range.isEmpty())
        return;
    // The question is asked inside joining, which ties this edit to the Typing kind; the storage
    // changes only after the answer.
    const bool allowed = m_undoRecording.joining(
        UndoCoalescing::Typing, [&] { return m_view.shouldChangeText(range, text); });
    if (!allowed)
        return;
    TypingAttributes& typing = m_view.typing();
    // Needs the text as it was, so it comes before the storage edit, and didReplace directly after
    // it.
    m_damage.willReplace(range, text);
    storage.replaceCharacters(range, AttributedString(text, typing.attributes()));
    m_damage.didReplace();
    // Read before the selection is set and put back afterwards, so that moving the caret cannot
    // change the attributes of the next typed character.
    const Attributes typed = typing.attributes();
    // The caret goes behind the new text: typing 2 characters over {4, 3} puts it at 6.
    m_view.setSelection(
        TextSelection::caret(range.location + int(text.size())), SelectionReason::Edit);
    typing.set(typed); // what was typed keeps the look it was typed in
    m_view.didChangeText();
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

void TextEditing::deleteRange(TextRange range, UndoCoalescing coalescing)
{
    range = range.clamped(m_view.textStorage().length());
    // Where there is nothing to delete, the view is not asked and no change is announced.
    if (range.isEmpty())
        return;
    const bool allowed = m_undoRecording.joining(
        coalescing, [&] { return m_view.shouldChangeText(range, QString()); });
    if (!allowed)
        return;
    m_damage.willReplace(range, {});
    m_view.textStorage().deleteCharacters(range);
    m_damage.didReplace();
    m_view.setSelection(TextSelection::caret(range.location), SelectionReason::Edit);
    m_view.didChangeText();
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

// Backspace and Delete remove a whole user-perceived character: an emoji sequence joined by
// ZWJ, or a letter with its combining marks.
void TextEditing::deleteBackward()
{
    // A selection is deleted as a step of its own (None); only single characters use the
    // DeleteBackward kind.
    const TextSelection selection = m_view.selection();
    if (!selection.isEmpty()) {
        deleteRange(selection.range(), UndoCoalescing::None);
        return;
    }
    const int head = selection.head;
    const int start = CaretNavigator::previousCharacter(m_view.textStorage().text(), head);
    deleteRange({ start, head - start }, UndoCoalescing::DeleteBackward);
}

void TextEditing::deleteForward()
{
    const TextSelection selection = m_view.selection();
    if (!selection.isEmpty()) {
        deleteRange(selection.range(), UndoCoalescing::None);
        return;
    }
    // The caret stays at head, since the deleted range starts there.
    const int head = selection.head;
    const int end = CaretNavigator::nextCharacter(m_view.textStorage().text(), head);
    deleteRange({ head, end - head }, UndoCoalescing::DeleteForward);
}

void TextEditing::deleteByMovement(TextMovement movement)
{
    const TextSelection selection = m_view.selection();
    if (!selection.isEmpty()) {
        deleteRange(selection.range(), UndoCoalescing::None);
        return;
    }
    // The movement is applied to the empty selection with its second argument true, and the range
    // of the selection it returns is deleted.
    deleteRange(m_mover.moved(movement, true).range(), UndoCoalescing::None);
}

bool TextEditing::replaceCharacters(
    TextRange range, const AttributedString& text, TextSelection after)
{
    range = range.clamped(m_view.textStorage().length());
    // Broken here and again after the edit, so that neither earlier nor later typing shares its
    // undo step.
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText(range, text.string()))
        return false;
    m_view.textStorage().replaceCharacters(range, text);
    m_view.didChangeText();
    // The caller gives this selection in positions of the changed text, so it can be set only
    // after the replacement.
    m_view.setSelection(after, SelectionReason::Edit);
    m_view.undoRecording().breakCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
    return true;
}

} // namespace wendroft
