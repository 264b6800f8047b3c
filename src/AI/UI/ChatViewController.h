#pragma once

#include "AI/Core/AISettings.h"
#include "AI/Core/AgentSessionChange.h"
#include "AI/Core/OpenTarget.h"
#include "AI/UI/ChatContext.h"
#include "AI/UI/ChatRowView.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace wendroft {

class ChatComposer;
class ChatSession;
class ChatSpinner;
class ChatTranscript;
class ElidedLabel;

// The writing assistant's panel in a document window's inspector: a header, the session's
// transcript (ChatTranscript), a status line and the composer with its context chip, model picker
// and send/stop button (ChatComposer). Holds the session, which must outlive it. Main thread only.
class ChatViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatViewController)

public:
    static constexpr int kContextDelayMs = 250;

    struct Options
    {
        // The row class for an item kind; empty: the standard rows.
        std::function<std::unique_ptr<ChatRowView>(ChatItem::Kind)> makeRow;
        // The assistant's settings as they are now; empty: the standard user defaults and keychain.
        std::function<AISettings()> settings;
    };

    explicit ChatViewController(
        ChatSession& session, Options options = {}, QWidget* parent = nullptr);
    ~ChatViewController() override;

    // Set by the window after creation.
    std::function<void(const OpenTarget&)> onOpenTarget;
    std::function<void()> onOpenSettings;
    std::function<std::optional<ChatContext>()> contextProvider;

    // Refreshes the context chip now; contextDidChange() does it once a burst of calls settled.
    void refreshContext();
    void contextDidChange();
    // A refresh still waiting for its burst to settle runs now (tests drain the pause this way).
    void settleContext();
    // Starts loading the model list when no list is cached for the base URL.
    void fetchModels();
    void focusComposer();

    ChatTranscript* transcript() const { return m_transcript; }
    ChatComposer* composer() const { return m_composer; }
    QWidget* statusRow() const { return m_statusRow; }
    ElidedLabel* statusLabel() const { return m_statusLabel; }
    QToolButton* newChatButton() const { return m_newChatButton; }
    QToolButton* settingsButton() const { return m_settingsButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QToolButton* headerButton(const QString& tip);
    QWidget* buildStatusRow();
    void applyColours();

    void handle(AgentSessionChange change);
    void refreshStatus();
    void newChat();
    void openSettings();
    void settingsChanged();

    ChatSession& m_session;
    QTimer m_contextRefresh;

    QWidget* m_header = nullptr;
    QLabel* m_emblem = nullptr;
    QToolButton* m_newChatButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    ChatTranscript* m_transcript = nullptr;
    QWidget* m_statusRow = nullptr;
    ChatSpinner* m_spinner = nullptr;
    ElidedLabel* m_statusLabel = nullptr;
    ChatComposer* m_composer = nullptr;
};

} // namespace wendroft
