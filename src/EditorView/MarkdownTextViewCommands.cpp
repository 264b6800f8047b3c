#include "EditorView/Clipboard.h"
#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/FormatCommands.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/MarkdownTextView.h"

#include "Platform/Text/TextStorage.h"

namespace wendroft {

// Editing commands first, then the drawings' and the formatting ones.
std::optional<CommandState> MarkdownTextView::validateCommand(const Command& command)
{
    if (const std::optional<CommandState> state = validateEditing(command))
        return state;
    if (const std::optional<CommandState> state = m_drawings->validate(command))
        return state;
    return m_format->validate(command);
}

std::optional<CommandState> MarkdownTextView::validateEditing(const Command& command) const
{
    const QByteArray& action = command.action;
    const bool selection = !selectedRange().isEmpty();
    if (action == "copy:")
        return CommandState { selection, false };
    if (action == "cut:")
        return CommandState { selection && isEditable(), false };
    if (action == "paste:" || action == "pasteAsPlainText:" || action == "pasteAsRichText:"
        || action == "insertFootnote:" || action == "insertInlineMath:" || action == "insertImage:")
        return CommandState { isEditable(), false };
    if (action == "selectAll:")
        return CommandState { true, false };
    return std::nullopt;
}

bool MarkdownTextView::performEditing(const Command& command)
{
    const QByteArray& action = command.action;
    if (action == "copy:")
        copy();
    else if (action == "cut:")
        cut();
    else if (action == "paste:" || action == "pasteAsRichText:")
        paste();
    else if (action == "pasteAsPlainText:")
        m_clipboard->pasteAsPlainText();
    else if (action == "selectAll:")
        selectAll();
    else if (action == "insertFootnote:")
        m_footnotes->insert();
    else if (action == "insertInlineMath:")
        m_math->insert();
    else if (action == "insertImage:")
        m_images->choose();
    else
        return false;
    return true;
}

bool MarkdownTextView::performCommand(const Command& command)
{
    if (!validateCommand(command).value_or(CommandState { false, false }).enabled)
        return false;
    return performEditing(command) || m_format->perform(command) || m_drawings->perform(command);
}

} // namespace wendroft
