#pragma once

#include "AI/Core/OpenTarget.h"
#include "AI/UI/ChatContext.h"
#include "Workspace/WindowAssistant.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace wendroft {

class AgentChatSession;
class SelectionLines;
class AgentSession;
class ChatViewController;
class WorkspaceAgentEnvironment;
class WorkspaceAgentWindow;
class WorkspaceWindowController;

// The writing assistant of one workspace window: the window's agent session over its environment
// and the standard tools, and the chat panel in its inspector, which learns from here what the
// next message refers to and opens the documents that tool cards point to. Lives as long as the
// window; main thread only.
class WorkspaceAssistant final : public WindowAssistant
{
public:
    // Gives the window its assistant; openSettings shows the application's preferences.
    static void attach(WorkspaceWindowController& window, std::function<void()> openSettings);

    WorkspaceAssistant(WorkspaceWindowController& window, std::function<void()> openSettings);
    ~WorkspaceAssistant() override;

    QWidget* panel() override;
    void panelShown() override;
    void contextDidChange() override;
    void focusComposer() override;
    bool isComposerFocused() const override;
    void sendPrompt(const QString& prompt) override;

    // What the next message refers to: the current tab and the lines of its selection.
    std::optional<ChatContext> context() const;
    // Shows the document a tool card points to, at its line; a beep when it cannot.
    void openTarget(const OpenTarget& target);

    AgentSession& session() const;
    ChatViewController& chat() const;

private:
    bool isPanelShown() const;

    WorkspaceWindowController& m_window;
    std::unique_ptr<WorkspaceAgentWindow> m_agentWindow;
    std::shared_ptr<WorkspaceAgentEnvironment> m_environment;
    std::unique_ptr<AgentSession> m_session;
    std::unique_ptr<AgentChatSession> m_chatSession;
    QPointer<ChatViewController> m_panel; // the inspector owns it
    std::unique_ptr<SelectionLines> m_selectionLines;
};

} // namespace wendroft
