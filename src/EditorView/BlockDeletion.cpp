/*
 * Carries out the view's deletions: of a selection, of one step at the caret, and of the text a
 * caret movement covers. Selections end up in deleteSelection, which asks EditorOps what the
 * deletion means and acts on the kind of result. At a caret, the order of the tests decides: a
 * divider comes first, then inline maths, then the paragraph's edge, and only what is left is an
 * ordinary character. Deleting by movement first selects the text and then deletes that selection.
 */
#include "EditorView/BlockDeletion.h"

#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

namespace wendroft {

BlockDeletion::BlockDeletion(MarkdownTextView& view)
    : m_view(view)
{ }

bool BlockDeletion::deleteSelection()
{
    const TextRange range = m_view.selectedRange();
    // Nothing to delete counts as done and gives true. A refused deletion beeps and gives false,
    // and for an edit the answer is the one handle() gives.
    if (range.isEmpty() || m_view.textStorage().length() == 0)
        return true;
    const OpResult result = EditorOps::deleteRange(m_view.doc(), range);
    switch (result.kind()) {
    case OpResult::Kind::Noop:
        QApplication::beep();
        return false;
    case OpResult::Kind::System:
        // The qualified name runs TextView's own deletion, not an override in the view's class.
        m_view.TextView::deleteBackward();
        return true;
    case OpResult::Kind::MoveCaret:
        m_view.edits().applyCaretMove(result.caret());
        return true;
    case OpResult::Kind::Edit:
        return m_view.edits().handle(result);
    }
    return false;
}

// A selection block by block, a divider whole, a paragraph's edge by the block rules, anything
// else one character as a quiet edit.
void BlockDeletion::deleteOne(Way way)
{
    if (!m_view.selectedRange().isEmpty()) {
        deleteSelection();
        return;
    }
    if (m_view.textStorage().length() == 0)
        return;
    const int caret = m_view.selectedRange().location;
    const ParagraphEntry para = m_view.doc().para(caret);
    if (para.info->leaf().is<Leaf::Divider>()) {
        m_view.edits().applyEditOrMove(EditorOps::deleteDivider(m_view.doc(), caret));
        return;
    }
    const bool backward = way == Way::Backward;
    InlineMath& math = m_view.math();
    // Maths is tried only with paragraph content on the side being deleted. If a formula expands,
    // the key press is used up and nothing is deleted.
    if (backward ? caret > para.content.location && math.expandBeforeCaret()
                 : caret < para.content.end() && math.expandAfterCaret())
        return;
    MarkdownTextView& view = m_view;
    const auto standard = [&view, backward] {
        if (backward)
            view.TextView::deleteBackward();
        else
            view.TextView::deleteForward();
    };
    // With content from 10 to 15, Backspace at 10 and Delete at 15 come here; in an empty
    // paragraph both do.
    if (caret == (backward ? para.content.location : para.content.end())) {
        const OpResult result = backward ? EditorOps::backspaceAtStart(m_view.doc(), caret)
                                         : EditorOps::deleteForwardAtEnd(m_view.doc(), caret);
        // A Noop leaves the text as it is, without a beep. The standard deletion steps in only
        // when a result of another kind could not be applied.
        if (result.kind() != OpResult::Kind::Noop && !m_view.edits().applyEditOrMove(result))
            standard();
        return;
    }
    m_view.quietEdit().run(standard);
}

// At the paragraph's edge the deletion acts as one Backspace or Delete.
void BlockDeletion::deleteByExtending(Way way, TextMovement movement)
{
    if (!m_view.selectedRange().isEmpty()) {
        deleteSelection();
        return;
    }
    if (m_view.textStorage().length() == 0)
        return;
    const int caret = m_view.selectedRange().location;
    const ParagraphEntry para = m_view.doc().para(caret);
    const bool onDivider = para.info->leaf().is<Leaf::Divider>();
    if (way == Way::Backward && (caret == para.content.location || onDivider)) {
        m_view.deleteBackward();
        return;
    }
    if (way == Way::Forward && (caret == para.content.end() || onDivider)) {
        m_view.deleteForward();
        return;
    }
    // The movement may leave the paragraph, so its range is cut at the content's edge. With
    // content from 10 to 20 and the caret at 14, moving back to 6 leaves { 10, 4 } and moving on
    // to 25 leaves { 14, 6 }.
    m_view.moveSelection(movement, true);
    TextRange range = m_view.selectedRange();
    if (way == Way::Backward && range.location < para.content.location)
        range = { para.content.location, caret - para.content.location };
    if (way == Way::Forward && range.end() > para.content.end())
        range = { caret, para.content.end() - caret };
    // deleteSelection reads the range from the view, so the cut range must be set there first. If
    // the movement went nowhere, the range is empty and nothing is deleted.
    m_view.setSelectedRange(range, SelectionReason::Navigation);
    deleteSelection();
}

} // namespace wendroft
