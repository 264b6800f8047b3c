// The window's side of the assistant: its panel in the inspector, the commands that reach it and
// what it must hear of the current tab.

#include "Workspace/WindowAssistant.h"
#include "Workspace/WorkspaceWindowController.h"

namespace wendroft {

void WorkspaceWindowController::setAssistant(std::unique_ptr<WindowAssistant> assistant)
{
    m_assistant = std::move(assistant);
    m_panes->setAssistant(m_assistant.get());
}

std::optional<CommandState> WorkspaceWindowController::validateAssistantCommand(
    const Command& command) const
{
    if (command.action == "askAssistant:" || command.action == "sendAssistantPrompt:")
        return CommandState { m_assistant != nullptr };
    return std::nullopt;
}

bool WorkspaceWindowController::performAssistantCommand(const Command& command)
{
    if (command.action == "askAssistant:") {
        m_panes->setAssistantVisible(true);
        return true;
    }
    if (command.action == "sendAssistantPrompt:") {
        if (m_assistant && command.representedObject.typeId() == QMetaType::QString)
            m_assistant->sendPrompt(command.representedObject.toString());
        return true;
    }
    return false;
}

void WorkspaceWindowController::assistantContextDidChange()
{
    if (m_assistant)
        m_assistant->contextDidChange();
}

} // namespace wendroft
