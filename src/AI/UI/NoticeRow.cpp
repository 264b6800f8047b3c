/*
 * Lays out an icon beside wrapping, selectable text and restyles both for each item presented. The
 * same row can be presented repeatedly, so each pass sets text, colours and the retry button's
 * visibility afresh.
 */
#include "AI/UI/NoticeRow.h"

#include "AI/UI/ChatLooks.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

// One fixed red for light and dark, unlike the palette colours, which are resolved for the
// appearance.
const QColor kSystemRed(255, 59, 48);

} // namespace

NoticeRow::NoticeRow(QWidget* parent)
    : ChatRowView(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    m_icon->setFixedWidth(16);
    m_icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setFont(chatFont(12));
    // The text's own width is ignored, so a long line wraps instead of widening the row.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 4);
    layout->setSpacing(7);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1, Qt::AlignTop);
}

void NoticeRow::present(const ChatItem& item)
{
    const bool dark = isDark(*this);
    m_text->setText(item.text);
    if (item.isError) {
        setTextColour(*m_text, kSystemRed);
        showSymbol(*m_icon, u"exclamationmark.circle"_s, 12, kSystemRed);
    } else {
        setTextColour(*m_text, Palette::textSecondary(), *this);
        showSymbol(*m_icon, u"info.circle"_s, 12, Palette::textTertiary()->resolved(dark));
    }
    // Created once at most and then reused, so its click is connected a single time.
    if (item.canRetry && !m_retryButton) {
        m_retryButton = smallButton(L(u"ai.row.retry"_s), this);
        m_retryButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The cast relies on the constructor having installed a QHBoxLayout.
        static_cast<QHBoxLayout*>(layout())->addWidget(m_retryButton, 0, Qt::AlignTop);
        connect(m_retryButton, &QPushButton::clicked, this, [this] {
            if (onRetry)
                onRetry();
        });
    }
    // Hides a button left from an earlier item that allowed a retry.
    if (m_retryButton)
        m_retryButton->setVisible(item.canRetry);
}

} // namespace wendroft
