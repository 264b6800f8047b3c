/*
 * Carries the outcome of an editing operation into the view's text, selection and typing style.
 * Text replacements share one order: break undo coalescing, ask shouldChangeText, replace in the
 * storage, call didChangeText, set the selection, set the typing style, break coalescing again and
 * scroll. A refusal by shouldChangeText ends the sequence before the storage is touched. Callers
 * choose the entry point by how they want a result that is not an edit to be reported.
 */
#include "EditorView/EditApplier.h"

#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

namespace wendroft {

EditApplier::EditApplier(MarkdownTextView& view)
    : m_view(view)
{ }

// False tells the caller that the operation left the input to the default handling, or that the
// view refused the edit; a Noop counts as handled, so nothing further should happen.
bool EditApplier::handle(const OpResult& result)
{
    switch (result.kind()) {
    case OpResult::Kind::MoveCaret:
        applyCaretMove(result.caret());
        return true;
    case OpResult::Kind::Noop:
        return true;
    case OpResult::Kind::System:
        return false;
    case OpResult::Kind::Edit:
        return applyEdit(result.edit());
    }
    return false;
}

bool EditApplier::applyEdit(const Edit& edit)
{
    const TextRange range = edit.range.clamped(m_view.textStorage().length());
    // The breaks before and after keep this edit from merging with typing on either side, which
    // makes it an undo step of its own.
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText(range, edit.replacement.string()))
        return false;
    m_view.textStorage().replaceCharacters(range, edit.replacement);
    m_view.didChangeText();
    m_view.setSelection(TextSelection::of(edit.selection), SelectionReason::Edit);
    // This must follow setSelection, because the override is tied to the location where the caret
    // has just been placed.
    m_view.typingStyle().setOverride(edit.resetTyping
            ? std::optional(TypingStyle::Override { m_view.selectedRange().location, {} })
            : std::nullopt);
    m_view.undoRecording().breakCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
    return true;
}

void EditApplier::applyCaretMove(int location)
{
    m_view.setSelection(TextSelection::caret(location));
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

bool EditApplier::applyEditOrMove(const OpResult& result)
{
    if (result.kind() == OpResult::Kind::MoveCaret) {
        applyCaretMove(result.caret());
        return true;
    }
    return result.isEdit() && applyEdit(result.edit());
}

void EditApplier::applyOrBeep(const OpResult& result)
{
    // Only a Noop beeps; the return value of applyEditOrMove is not looked at.
    if (result.kind() == OpResult::Kind::Noop)
        QApplication::beep();
    else
        applyEditOrMove(result);
}

// Every change of this kind is one undo step whose caret gets an empty typing style.
bool EditApplier::replaceWithCaret(TextRange range, const AttributedString& replacement, int caret)
{
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText(range, replacement.string()))
        return false;
    m_view.textStorage().replaceCharacters(range, replacement);
    m_view.didChangeText();
    m_view.setSelection(TextSelection::caret(caret), SelectionReason::Edit);
    m_view.typingStyle().setOverride(TypingStyle::Override { m_view.selectedRange().location, {} });
    m_view.undoRecording().breakCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
    return true;
}

void EditApplier::replaceWhole(TextRange range, const AttributedString& text, int caret)
{
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText(range, text.string()))
        return;
    m_view.textStorage().replaceCharacters(range, text);
    m_view.didChangeText();
    m_view.setSelection(TextSelection::caret(caret), SelectionReason::Edit);
    m_view.typingStyle().setOverride(std::nullopt);
    m_view.undoRecording().breakCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

void EditApplier::changeInline(const std::vector<TextRange>& ranges,
    const std::function<void(TextStorage&, TextRange)>& change)
{
    // One span covers the first range to the last, so ranges must be in ascending order and not
    // empty. Ranges {2, 3} and {10, 4} give {2, 12}.
    const TextRange span { ranges.front().location, ranges.back().end() - ranges.front().location };
    m_view.undoRecording().breakCoalescing();
    // No replacement string is passed, since the characters stay as they are and only attributes
    // change.
    if (!m_view.shouldChangeText(span, std::nullopt))
        return;
    TextStorage& storage = m_view.textStorage();
    storage.beginEditing();
    for (const TextRange range : ranges)
        change(storage, range);
    storage.endEditing();
    m_view.didChangeText();
    m_view.undoRecording().breakCoalescing();
}

} // namespace wendroft
