#include "EditorView/EditingCommands.h"

#include "EditorView/Clipboard.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"

namespace wendroft {

EditingCommands::EditingCommands(MarkdownTextView& view)
    : m_view(view)
{ }

std::optional<CommandState> EditingCommands::validate(const Command& command) const
{
    const QByteArray& action = command.action;
    const bool selection = !m_view.selectedRange().isEmpty();
    const bool editable = m_view.isEditable();
    if (action == "copy:")
        return CommandState { selection, false };
    if (action == "cut:")
        return CommandState { selection && editable, false };
    if (action == "paste:" || action == "pasteAsPlainText:" || action == "pasteAsRichText:"
        || action == "insertFootnote:" || action == "insertInlineMath:" || action == "insertImage:")
        return CommandState { editable, false };
    if (action == "selectAll:")
        return CommandState { true, false };
    return std::nullopt;
}

bool EditingCommands::perform(const Command& command)
{
    const QByteArray& action = command.action;
    if (action == "copy:")
        m_view.copy();
    else if (action == "cut:")
        m_view.cut();
    else if (action == "paste:" || action == "pasteAsRichText:")
        m_view.paste();
    else if (action == "pasteAsPlainText:")
        m_view.clipboard().pasteAsPlainText();
    else if (action == "selectAll:")
        m_view.selectAll();
    else if (action == "insertFootnote:")
        m_view.footnotes().insert();
    else if (action == "insertInlineMath:")
        m_view.math().insert();
    else if (action == "insertImage:")
        m_view.images().choose();
    else
        return false;
    return true;
}

} // namespace wendroft
