/*
 * Owns the window's assistant, lends the side panes a plain pointer to it, answers the two
 * assistant commands, and passes prompts and context changes on.
 */
#include "Workspace/AssistantSlot.h"

#include "Workspace/SidePanes.h"

namespace wendroft {

AssistantSlot::AssistantSlot(SidePanes& panes)
    : m_panes(panes)
{ }

void AssistantSlot::set(std::unique_ptr<WindowAssistant> assistant)
{
    m_assistant = std::move(assistant);
    m_panes.setAssistant(m_assistant.get());
}

std::optional<CommandState> AssistantSlot::validate(const Command& command) const
{
    if (command.is(CommandName::AskAssistant) || command.is(CommandName::SendAssistantPrompt))
        return CommandState { m_assistant != nullptr };
    return std::nullopt;
}

bool AssistantSlot::perform(const Command& command)
{
    if (command.is(CommandName::AskAssistant)) {
        m_panes.setAssistantVisible(true);
        return true;
    }
    if (command.is(CommandName::SendAssistantPrompt)) {
        // A prompt is dropped when there is no assistant or the payload is not a QString, yet the
        // command still counts as handled, so the answer is true either way.
        if (m_assistant && command.representedObject.typeId() == QMetaType::QString)
            m_assistant->sendPrompt(command.representedObject.toString());
        return true;
    }
    return false;
}

void AssistantSlot::contextDidChange()
{
    if (m_assistant)
        m_assistant->contextDidChange();
}

} // namespace wendroft
