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
#include <set>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace wendroft {

class ChatSession;
class ChatSpinner;
class CircleButton;
class ComposerTextView;
class ElidedLabel;
class PanelView;

// The writing assistant's panel in a document window's inspector: a header, the session's
// transcript as a column of rows (an empty state with suggestions while there is none), a status
// line and the composer with its context chip, model picker and send/stop button. Streaming
// updates of a row are coalesced into one reconfiguration per 40 ms; the view follows the newest
// row while the user reads the end. Holds the session, which must outlive it. Main thread only.
class ChatViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatViewController)

public:
    static constexpr int kFlushDelayMs = 40;
    static constexpr int kFollowDistance = 40; // how near the end the user reads the end
    static constexpr int kContextDelayMs = 250;
    static constexpr int kComposerMinHeight = 26;
    static constexpr int kComposerMaxHeight = 150;
    static constexpr int kEmptyTextWidth = 240; // the most the empty state's texts take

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

    const std::vector<ChatRowView*>& rows() const { return m_rows; }
    QScrollArea* transcript() const { return m_scroll; }
    QWidget* emptyView() const { return m_emptyView; }
    QLabel* emptyHint() const { return m_emptyHint; }
    QLabel* emptyPrivacy() const { return m_emptyPrivacy; }
    const std::vector<QPushButton*>& suggestionButtons() const { return m_suggestionButtons; }
    QPushButton* keyButton() const { return m_keyButton; }
    QWidget* statusRow() const { return m_statusRow; }
    ElidedLabel* statusLabel() const { return m_statusLabel; }
    QWidget* chipRow() const { return m_chipRow; }
    ElidedLabel* chipLabel() const { return m_chipLabel; }
    ComposerTextView* composer() const { return m_composer; }
    QComboBox* modelPopup() const { return m_modelPopup; }
    CircleButton* sendButton() const { return m_sendButton; }
    QToolButton* newChatButton() const { return m_newChatButton; }
    QToolButton* settingsButton() const { return m_settingsButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Building (ChatViewControllerViews.cpp).
    QWidget* buildHeader();
    QWidget* buildTranscript();
    QWidget* buildEmptyView();
    QWidget* buildStatusRow();
    QWidget* buildComposer();
    QToolButton* headerButton(const QString& tip);
    void applyColours();

    // The transcript (ChatViewControllerRows.cpp).
    void handle(AgentSessionChange change);
    void scheduleFlush();
    void flushPending();
    void append(int index);
    void remove(int index);
    ChatItem display(int index) const;
    void insertRow(int index);
    void rebuild();
    bool isAtEnd() const;
    void scrollToBottom();
    void refreshStatus();
    void updateEmptyState();

    // The composer and the context.
    void submit();
    void cancelTurn();
    void updateSendButton();
    void updateComposerHeight();
    void fitEmptyTexts();
    void sendClicked();
    void suggestionClicked(QPushButton* button);
    void newChat();
    void openSettings();
    void settingsChanged();

    // The model picker (ChatViewControllerModels.cpp).
    void reloadModels();
    void modelChosen(int index);
    void fetchEnded(const QString& baseURL, bool gotList);

    ChatSession& m_session;
    std::function<std::unique_ptr<ChatRowView>(ChatItem::Kind)> m_makeRow;
    std::function<AISettings()> m_settings;
    QTimer m_contextRefresh;
    QTimer m_flush;
    std::set<int> m_pending;
    std::vector<ChatRowView*> m_rows;
    bool m_followOnLayout = false; // scrolled to the end, and the user has not scrolled since
    QString m_fetchingFrom; // the base URL of the model-list request this panel waits for

    QWidget* m_header = nullptr;
    QLabel* m_emblem = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_newChatButton = nullptr;
    QToolButton* m_settingsButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_doc = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyEmblem = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyHint = nullptr;
    QLabel* m_emptyPrivacy = nullptr;
    std::vector<QPushButton*> m_suggestionButtons;
    QPushButton* m_keyButton = nullptr;
    QWidget* m_statusRow = nullptr;
    ChatSpinner* m_spinner = nullptr;
    ElidedLabel* m_statusLabel = nullptr;
    PanelView* m_box = nullptr;
    QWidget* m_chipRow = nullptr;
    QLabel* m_chipIcon = nullptr;
    ElidedLabel* m_chipLabel = nullptr;
    ComposerTextView* m_composer = nullptr;
    QComboBox* m_modelPopup = nullptr;
    CircleButton* m_sendButton = nullptr;
};

} // namespace wendroft
