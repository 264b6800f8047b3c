/*
 * Maps the Edit menu's commands to the view and its helpers: validate tells whether a command is
 * enabled, perform runs it. Both answer for the same set of commands and signal any other one, by
 * none or by false, so that another responder can be asked. A command added to one needs its
 * counterpart in the other.
 */
#include "EditorView/EditingCommands.h"

#include "EditorView/Clipboard.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"
#include "Support/CommandName.h"

namespace wendroft {

EditingCommands::EditingCommands(MarkdownTextView& view)
    : m_view(view)
{ }

std::optional<CommandState> EditingCommands::validate(const Command& command) const
{
    // Copying needs a selection but works in a read-only view; cutting needs both a selection and
    // an editable view, and the pasting and inserting commands only the latter.
    const bool selection = !m_view.selectedRange().isEmpty();
    const bool editable = m_view.isEditable();
    if (command.is(CommandName::Copy))
        return CommandState { selection, false };
    if (command.is(CommandName::Cut))
        return CommandState { selection && editable, false };
    if (command.is(CommandName::Paste) || command.is(CommandName::PasteAsPlainText)
        || command.is(CommandName::PasteAsRichText) || command.is(CommandName::InsertFootnote)
        || command.is(CommandName::InsertInlineMath) || command.is(CommandName::InsertImage))
        return CommandState { editable, false };
    if (command.is(CommandName::SelectAll))
        return CommandState { true, false };
    return std::nullopt;
}

// Does not repeat the checks of validate, so the called methods get the command even when validate
// would report it as disabled.
bool EditingCommands::perform(const Command& command)
{
    // PasteAsRichText runs the same code as Paste; only the plain text variant takes another path.
    if (command.is(CommandName::Copy))
        m_view.copy();
    else if (command.is(CommandName::Cut))
        m_view.cut();
    else if (command.is(CommandName::Paste) || command.is(CommandName::PasteAsRichText))
        m_view.paste();
    else if (command.is(CommandName::PasteAsPlainText))
        m_view.clipboard().pasteAsPlainText();
    else if (command.is(CommandName::SelectAll))
        m_view.selectAll();
    else if (command.is(CommandName::InsertFootnote))
        m_view.footnotes().insert();
    else if (command.is(CommandName::InsertInlineMath))
        m_view.math().insert();
    else if (command.is(CommandName::InsertImage))
        m_view.images().choose();
    else
        return false;
    return true;
}

} // namespace wendroft
