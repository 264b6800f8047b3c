/*
 * Shows which documents a turn changed, in a tinted card with an icon, a text and a revert button.
 * The constructor builds the fixed parts, and present fills in the text and the colours that
 * depend on the appearance. The row does not revert anything itself: a click is passed to the
 * onRevert callback.
 */
#include "AI/UI/ChangesRow.h"

#include "AI/UI/ChatLooks.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/PanelView.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

ChangesRow::ChangesRow(QWidget* parent)
    : ChatRowView(parent)
    , m_card(new PanelView(this))
    , m_icon(new QLabel(m_card))
    , m_text(new ElidedLabel(Qt::ElideMiddle, m_card))
    , m_revertButton(smallButton(L(u"ai.row.revert"_s), m_card))
{
    m_card->setFill(Palette::brand()->withAlpha(0.07));
    m_card->setRadius(8);
    m_text->setFont(chatFont(12));
    m_revertButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_revertButton, &QPushButton::clicked, this, [this] {
        // The callback may be unset, and calling an empty std::function would throw.
        if (onRevert)
            onRevert();
    });
    auto* inside = new QHBoxLayout(m_card);
    inside->setContentsMargins(10, 6, 8, 6);
    inside->setSpacing(7);
    inside->addWidget(m_icon);
    // The label takes the spare width, so the button stays at the right edge and a long text is
    // elided in the middle.
    inside->addWidget(m_text, 1);
    inside->addWidget(m_revertButton);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(m_card);
}

void ChangesRow::present(const ChatItem& item)
{
    showSymbol(*m_icon, u"checkmark.circle.fill"_s, 12, Palette::brand()->resolved(isDark(*this)));
    setTextColour(*m_text, Palette::textSecondary(), *this);
    // The singular form names the one file; the plural counts them.
    if (item.paths.size() == 1)
        m_text->setFullText(L(u"ai.row.changed"_s, true, QFileInfo(item.paths.first()).fileName()));
    else
        m_text->setFullText(L(u"ai.row.changed"_s, false, item.paths.size()));
    // The tooltip gives the full paths, one to a line, which the label leaves out.
    m_text->setToolTip(item.paths.join(u'\n'));
}

} // namespace wendroft
