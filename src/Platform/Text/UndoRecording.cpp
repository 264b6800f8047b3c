/*
 * Passes a view's edits on to an undo manager, if one is set, and takes undone changes back to the
 * view. A flag raised after each change lets the selections that follow it replace the one
 * recorded for redo. The next change, an undo or a selection from elsewhere lowers it.
 */
#include "Platform/Text/UndoRecording.h"

#include "Platform/Text/TextView.h"

namespace wendroft {

UndoRecording::UndoRecording(TextView& view)
    : m_view(view)
{ }

UndoRecording::~UndoRecording()
{
    if (m_undo)
        m_undo->setTarget(nullptr);
}

void UndoRecording::setManager(UndoManager* undo)
{
    if (m_undo)
        m_undo->setTarget(nullptr);
    m_undo = undo;
    if (m_undo)
        m_undo->setTarget(this);
}

bool UndoRecording::joining(UndoCoalescing coalescing, const std::function<bool()>& ask)
{
    // Held only while ask runs: a willChange reached from inside it records with this kind, a
    // later one with None.
    m_coalescing = coalescing;
    const bool allowed = ask();
    m_coalescing = UndoCoalescing::None;
    return allowed;
}

void UndoRecording::willChange(TextRange range, const TextSelection& selectionBefore)
{
    m_selectionFollowsEdit = false;
    if (m_undo)
        m_undo->willChange(range, selectionBefore, m_coalescing);
}

void UndoRecording::didChange(const TextSelection& selectionAfter)
{
    if (m_undo)
        m_undo->didChange(selectionAfter);
    m_selectionFollowsEdit = true;
}

void UndoRecording::selectionSet(const TextSelection& selection, bool followsEdit)
{
    if (m_selectionFollowsEdit && followsEdit && m_undo)
        m_undo->noteSelectionAfterChange(selection);
    if (!followsEdit)
        m_selectionFollowsEdit = false;
}

void UndoRecording::breakCoalescing()
{
    if (m_undo)
        m_undo->breakCoalescing();
}

void UndoRecording::willApplyUndo()
{
    m_selectionFollowsEdit = false;
}

void UndoRecording::didApplyUndo(const TextSelection& selection)
{
    m_view.didChangeText();
    // Lowered before the selection is set, so the restored one is not noted as left by a new edit.
    m_selectionFollowsEdit = false;
    m_view.setSelection(selection, SelectionReason::Programmatic);
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

} // namespace wendroft
