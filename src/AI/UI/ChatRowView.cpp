/*
 * Gives the transcript's rows their common base: make picks the class for a kind of item, and
 * configure keeps the item and has the subclass show it through present. The kept item lets a
 * palette change show it again, and the size methods make a row's height follow its width.
 */
#include "AI/UI/ChatRowView.h"

#include "AI/UI/AssistantRow.h"
#include "AI/UI/ChangesRow.h"
#include "AI/UI/NoticeRow.h"
#include "AI/UI/ToolRow.h"
#include "AI/UI/UserRow.h"

#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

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
    // A new kind needs a case above, since getting here is undefined behaviour.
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
    // Colours are resolved when an item is shown: a new appearance shows it again.
    if (event->type() == QEvent::PaletteChange && m_item)
        present(*m_item);
}

QSize ChatRowView::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // Before the first layout the width may be 0, and the plain hint has to do.
    if (hasHeightForWidth() && width() > 0)
        hint.setHeight(std::max(heightForWidth(width()), minimumSizeHint().height()));
    return hint;
}

void ChatRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only a new width can change the height needed; reacting to height as well could set off one
    // layout after another.
    if (event->size().width() != event->oldSize().width() && hasHeightForWidth())
        updateGeometry();
}

QPushButton* ChatRowView::smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPixelSize(11);
    button->setFont(font);
    return button;
}

} // namespace wendroft
