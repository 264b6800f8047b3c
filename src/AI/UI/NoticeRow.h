#pragma once

#include "AI/UI/ChatRowView.h"

class QLabel;
class QPushButton;

namespace wendroft {

// An informational or error line of the transcript, with a retry button when the panel allows one.
class NoticeRow final : public ChatRowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoticeRow)

public:
    explicit NoticeRow(QWidget* parent = nullptr);

    QLabel* text() const { return m_text; }
    // Made on first use; nullptr until a notice allowed a retry.
    QPushButton* retryButton() const { return m_retryButton; }

protected:
    void present(const ChatItem& item) override;

private:
    QLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_retryButton = nullptr;
};

} // namespace wendroft
