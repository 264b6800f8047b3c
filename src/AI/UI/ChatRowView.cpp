#include "AI/UI/ChatRowView.h"

#include "AI/UI/AssistantRow.h"
#include "AI/UI/ChangesRow.h"
#include "AI/UI/NoticeRow.h"
#include "AI/UI/ToolRow.h"
#include "AI/UI/UserRow.h"

#include <QEvent>
#include <QPushButton>

namespace wendroft {

ChatRowView::ChatRowView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

std::unique_ptr<ChatRowView> ChatRowView::make(ChatItem::Kind kind)
{
    switch (kind) {
    case ChatItem::Kind::User:
        return std::make_unique<UserRow>();
    case ChatItem::Kind::Assistant:
        return std::make_unique<AssistantRow>();
    case ChatItem::Kind::Tool:
        return std::make_unique<ToolRow>();
    case ChatItem::Kind::Notice:
        return std::make_unique<NoticeRow>();
    case ChatItem::Kind::Changes:
        return std::make_unique<ChangesRow>();
    }
    Q_UNREACHABLE();
}

void ChatRowView::configure(const ChatItem& item)
{
    m_item = item;
    present(item);
}

void ChatRowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || !m_item || m_restyling)
        return;
    // Showing the item again sets the children's colours, not the row's own palette; the guard
    // only keeps a style's reaction from coming back here.
    m_restyling = true;
    present(*m_item);
    m_restyling = false;
}

QPushButton* ChatRowView::smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAttribute(Qt::WA_MacSmallSize);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    return button;
}

} // namespace wendroft
