/*
 * Assembles the assistant of one window and routes calls between its parts. The panel asks
 * context() what the next message refers to, and SelectionLines prompts a refresh when lines come
 * in late. Prompts go through sendPrompt() to the session, and targets through openTarget() to the
 * environment. While the panel is not shown, context updates are skipped and panelShown() makes up
 * for them.
 */
#include "AI/Window/WorkspaceAssistant.h"

#include "AI/Core/AgentSession.h"
#include "AI/Integration/WorkspaceAgentEnvironment.h"
#include "AI/Tools/AgentToolbox.h"
#include "AI/UI/AgentChatSession.h"
#include "AI/UI/ChatComposer.h"
#include "AI/UI/ChatViewController.h"
#include "AI/UI/ComposerTextView.h"
#include "AI/Window/SelectionLines.h"
#include "AI/Window/WorkspaceAgentWindow.h"
#include "AI/Window/WorkspaceTabEditor.h"
#include "Workspace/AssistantSlot.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>

namespace wendroft {

void WorkspaceAssistant::attach(
    WorkspaceWindowController& window, std::function<void()> openSettings)
{
    window.assistantSlot().set(
        std::make_unique<WorkspaceAssistant>(window, std::move(openSettings)));
}

// Members are initialised in the order the header declares them, which must stay as it is: each
// part is built from one before it. Destruction runs in reverse, so the session goes before the
// agent window that its environment points to.
WorkspaceAssistant::WorkspaceAssistant(
    WorkspaceWindowController& window, std::function<void()> openSettings)
    : m_window(window)
    , m_agentWindow(std::make_unique<WorkspaceAgentWindow>(window))
    , m_environment(std::make_shared<WorkspaceAgentEnvironment>(m_agentWindow.get()))
    , m_session(std::make_unique<AgentSession>(m_environment, AgentToolbox::standard()))
    , m_chatSession(std::make_unique<AgentChatSession>(*m_session))
    , m_panel(new ChatViewController(*m_chatSession))
    , m_selectionLines(std::make_unique<SelectionLines>([this] {
        if (isPanelShown())
            m_panel->refreshContext();
    }))
{
    // The environment is created before the panel, so it can only learn of it here.
    m_environment->setPanel(m_panel);
    m_panel->onOpenSettings = std::move(openSettings);
    m_panel->onOpenTarget = [this](const OpenTarget& target) { openTarget(target); };
    m_panel->contextProvider = [this] { return context(); };
}

// m_panel turns null when the window's widgets have already deleted the panel, and deleting null
// does nothing.
WorkspaceAssistant::~WorkspaceAssistant()
{
    // The panel goes with the window's widgets; one still here must not outlive the session.
    delete m_panel.data();
}

AgentSession& WorkspaceAssistant::session() const
{
    return *m_session;
}

ChatViewController& WorkspaceAssistant::chat() const
{
    return *m_panel;
}

QWidget* WorkspaceAssistant::panel()
{
    return m_panel;
}

bool WorkspaceAssistant::isPanelShown() const
{
    return m_window.panes().shownInspector() == InspectorKind::Assistant;
}

void WorkspaceAssistant::panelShown()
{
    m_panel->refreshContext();
    m_panel->fetchModels();
}

// A hidden panel is brought up to date when it shows again.
void WorkspaceAssistant::contextDidChange()
{
    if (isPanelShown())
        m_panel->contextDidChange();
}

void WorkspaceAssistant::focusComposer()
{
    m_panel->focusComposer();
}

bool WorkspaceAssistant::isComposerFocused() const
{
    return m_panel->composer()->textView()->hasFocus();
}

void WorkspaceAssistant::sendPrompt(const QString& prompt)
{
    // A prompt that comes while the session is running is dropped, not queued. The check comes
    // first, so a refused prompt does not bring up the panel.
    if (m_session->isRunning()) {
        QApplication::beep();
        return;
    }
    m_window.panes().setAssistantVisible(true);
    m_session->send(prompt);
}

std::optional<ChatContext> WorkspaceAssistant::context() const
{
    const int index = m_window.currentIndex();
    const QStringList titles = m_window.tabTitles();
    // Without a current tab, or with an untitled one, there is no context; the index is checked
    // before current() is used.
    if (index < 0 || index >= titles.size() || titles[index].isEmpty())
        return std::nullopt;
    DocumentTab& tab = m_window.current();
    // A tab without a file still gives its title and selection lines, just no location.
    return ChatContext { titles[index], tab.file ? tab.fileURL() : std::nullopt,
        m_selectionLines->lines(tab) };
}

void WorkspaceAssistant::openTarget(const OpenTarget& target)
{
    if (!m_environment->open(target.path, target.line))
        QApplication::beep();
}

} // namespace wendroft
