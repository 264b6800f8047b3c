#pragma once

#include "AI/UI/ChatRowView.h"

#include <optional>

class QToolButton;

namespace wendroft {

class ChatTextView;

// The assistant's answer rendered as Markdown, its reasoning folded away behind a button that only
// the user's click opens. Re-renders a text only when it changed (or the appearance did).
class AssistantRow final : public ChatRowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssistantRow)

public:
    explicit AssistantRow(QWidget* parent = nullptr);

    QToolButton* reasoningButton() const { return m_reasoningButton; }
    ChatTextView* reasoningText() const { return m_reasoningText; }
    ChatTextView* body() const { return m_body; }
    bool isExpanded() const { return m_expanded; }

protected:
    void present(const ChatItem& item) override;

private:
    struct Rendered
    {
        QString text;
        bool dark = false;
        friend bool operator==(const Rendered&, const Rendered&) = default;
    };

    void toggleReasoning();
    void updateReasoningButton(bool streaming);

    QToolButton* m_reasoningButton;
    ChatTextView* m_reasoningText;
    ChatTextView* m_body;
    bool m_expanded = false;
    std::optional<Rendered> m_renderedText;
    std::optional<Rendered> m_renderedReasoning;
};

} // namespace wendroft
