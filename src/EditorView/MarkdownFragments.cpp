/*
 * Turns Markdown into blocks and puts them at the selection, with plain text as the way out when
 * the block operation declines. insertPieces() first deletes the selection, then a divider under
 * the caret, and only then asks for the insertion. The caret is read again after each deletion
 * because the position may have moved, and a deletion that reports failure ends the insertion.
 */
#include "EditorView/MarkdownFragments.h"

#include "EditorView/BlockDeletion.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/MarkdownTyping.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

namespace wendroft {

MarkdownFragments::MarkdownFragments(MarkdownTextView& view)
    : m_view(view)
{ }

void MarkdownFragments::insertMarkdown(const QString& markdown)
{
    EditorController* controller = m_view.controller();
    MarkdownImporter importer(controller ? controller->baseURL() : std::nullopt);
    insertPieces(EditorOps::pieces(importer.importFragment(markdown)), markdown);
}

// The selection's deletion, a divider's replacement and the insertion are separate undo steps.
void MarkdownFragments::insertPieces(
    const std::vector<EditorOps::Piece>& pieces, const std::optional<QString>& fallback)
{
    // Tested before anything is deleted, so an empty fragment leaves the selection untouched.
    if (pieces.empty() || m_view.textStorage().length() == 0)
        return;
    if (!BlockDeletion(m_view).deleteSelection())
        return;
    int caret = m_view.selectedRange().location;
    if (m_view.doc().para(caret).info->leaf().is<Leaf::Divider>()) {
        if (!m_view.edits().applyEditOrMove(EditorOps::deleteDivider(m_view.doc(), caret)))
            return;
        caret = m_view.selectedRange().location;
    }
    const OpResult result = EditorOps::insertPieces(m_view.doc(), caret, pieces);
    // A System result is the one kind not applied here: the fallback text is inserted instead, or
    // a beep sounds when there is none.
    if (result.kind() != OpResult::Kind::System) {
        m_view.edits().applyEditOrMove(result);
        return;
    }
    if (fallback)
        MarkdownTyping(m_view).insertPlainText(*fallback);
    else
        QApplication::beep();
}

} // namespace wendroft
