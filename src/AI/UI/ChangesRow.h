#pragma once

#include "AI/UI/ChatRowView.h"

class QLabel;
class QPushButton;

namespace wendroft {

class ElidedLabel;
class PanelView;

// The footer of a turn that changed documents: what it changed and a button to revert it.
class ChangesRow final : public ChatRowView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangesRow)

public:
    explicit ChangesRow(QWidget* parent = nullptr);

    ElidedLabel* text() const { return m_text; }
    QPushButton* revertButton() const { return m_revertButton; }

protected:
    void present(const ChatItem& item) override;

private:
    PanelView* m_card;
    QLabel* m_icon;
    ElidedLabel* m_text;
    QPushButton* m_revertButton;
};

} // namespace wendroft
