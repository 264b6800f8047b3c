/*
 * Lays out a chat message as selectable text in a tinted bubble; the constructor builds the
 * widgets once, and present() refreshes their text and colour for an item.
 */
#include "AI/UI/UserRow.h"

#include "AI/UI/ChatLooks.h"
#include "AI/UI/PanelView.h"
#include "Appearance/Palette.h"

#include <QHBoxLayout>
#include <QLabel>

namespace wendroft {

UserRow::UserRow(QWidget* parent)
    : ChatRowView(parent)
    , m_bubble(new PanelView(this))
    , m_text(new QLabel(m_bubble))
{
    m_bubble->setFill(Palette::brand()->withAlpha(0.13));
    m_bubble->setRadius(10);
    m_text->setWordWrap(true);
    // Plain text keeps tags typed in a message visible as characters instead of having them read
    // as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(chatFont(13));
    auto* inner = new QHBoxLayout(m_bubble);
    inner->setContentsMargins(11, 8, 11, 8);
    inner->addWidget(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(36, 6, 0, 6);
    // The stretch takes up spare width to the left of a short message.
    layout->addStretch(1);
    layout->addWidget(m_bubble);
}

void UserRow::present(const ChatItem& item)
{
    setTextColour(*m_text, Palette::textPrimary(), *this);
    m_text->setText(item.text);
}

} // namespace wendroft
