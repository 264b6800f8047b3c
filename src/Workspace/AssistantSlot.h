#pragma once

#include "Support/CommandResponder.h"
#include "Workspace/WindowAssistant.h"

#include <memory>
#include <optional>

namespace wendroft {

class SidePanes;

// The window's place for its assistant: the assistant once one is given, the commands that reach
// it and what it hears of the current tab. Without one its commands are disabled. Main thread
// only.
class AssistantSlot
{
    Q_DISABLE_COPY_MOVE(AssistantSlot)

public:
    explicit AssistantSlot(SidePanes& panes);

    WindowAssistant* assistant() const { return m_assistant.get(); }
    // The window's assistant, whose panel the inspector shows from now on.
    void set(std::unique_ptr<WindowAssistant> assistant);

    // None for a command that is not the assistant's.
    std::optional<CommandState> validate(const Command& command) const;
    // False for a command that is not the assistant's.
    bool perform(const Command& command);
    // The current tab, its title or its selection changed.
    void contextDidChange();

private:
    SidePanes& m_panes;
    std::unique_ptr<WindowAssistant> m_assistant;
};

} // namespace wendroft
