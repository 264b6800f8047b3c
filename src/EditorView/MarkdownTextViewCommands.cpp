/*
 * Decides whether a command is available and runs it by asking a chain of handlers in turn. The
 * first state found decides, and performCommand consults it before any handler may act.
 */
#include "EditorView/Drawings.h"
#include "EditorView/EditingCommands.h"
#include "EditorView/FormatCommands.h"
#include "EditorView/MarkdownTextView.h"

namespace wendroft {

// Editing commands first, then the drawings' and the formatting ones.
std::optional<CommandState> MarkdownTextView::validateCommand(const Command& command)
{
    if (const std::optional<CommandState> state = EditingCommands(*this).validate(command))
        return state;
    if (const std::optional<CommandState> state = m_drawings->validate(command))
        return state;
    return m_format->validate(command);
}

bool MarkdownTextView::performCommand(const Command& command)
{
    // A command without a state counts as disabled.
    if (!validateCommand(command).value_or(CommandState { false, false }).enabled)
        return false;
    return EditingCommands(*this).perform(command) || m_format->perform(command)
        || m_drawings->perform(command);
}

} // namespace wendroft
