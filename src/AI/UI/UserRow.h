#pragma once

#include "AI/UI/ChatRowView.h"

class QLabel;

namespace wendroft {

class PanelView;

// The user's message: a tinted bubble at the trailing side that never takes the full width.
class UserRow final : public ChatRowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserRow)

public:
    explicit UserRow(QWidget* parent = nullptr);

    QLabel* text() const { return m_text; }

protected:
    void present(const ChatItem& item) override;

private:
    PanelView* m_bubble;
    QLabel* m_text;
};

} // namespace wendroft
