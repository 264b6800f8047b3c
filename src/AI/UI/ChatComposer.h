#pragma once

#include "AI/Core/AISettings.h"
#include "AI/UI/ChatContext.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace wendroft {

class ChatModelPicker;
class ChatSession;
class CircleButton;
class ComposerTextView;
class ElidedLabel;
class PanelView;

// The box the user writes a message in: the context chip naming what the assistant sees, the
// text that grows with its lines, the model picker and the send button, which stops a running
// turn. Return sends the trimmed text; Escape stops the turn. Holds the session, which must
// outlive it.
class ChatComposer : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatComposer)

public:
    static constexpr int kMinHeight = 26;
    static constexpr int kMaxHeight = 150;

    ChatComposer(
        ChatSession& session, std::function<AISettings()> settings, QWidget* parent = nullptr);

    // The chip names the document and the selected lines; no context hides it.
    void showContext(const std::optional<ChatContext>& context);
    // Send while idle (enabled once there is text to send), stop while a turn runs.
    void updateSendButton();
    void focusText();

    QWidget* chipRow() const { return m_chipRow; }
    ElidedLabel* chipLabel() const { return m_chipLabel; }
    ComposerTextView* textView() const { return m_text; }
    ChatModelPicker* modelPicker() const { return m_modelPicker; }
    CircleButton* sendButton() const { return m_sendButton; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildChip();
    QWidget* buildBottomRow(std::function<AISettings()> settings);
    void submit();
    void cancelTurn();
    void sendClicked();
    void updateHeight();
    void applyColours();

    ChatSession& m_session;
    PanelView* m_box = nullptr;
    QWidget* m_chipRow = nullptr;
    QLabel* m_chipIcon = nullptr;
    ElidedLabel* m_chipLabel = nullptr;
    ComposerTextView* m_text = nullptr;
    ChatModelPicker* m_modelPicker = nullptr;
    CircleButton* m_sendButton = nullptr;
};

} // namespace wendroft
