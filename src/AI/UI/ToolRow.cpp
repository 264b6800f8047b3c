/*
 * Shows one tool call as a card with a header row above an optional diff. present() copies an
 * item's state into widgets that were built once in the constructor, so it can run again for the
 * same row as the call moves on. Clicks on the header reach headerClicked() through the event
 * filter, which either folds the diff or passes the target to onOpen. fitTitle() shares the
 * header's width between title and detail, and runs after each present() and each resize of the
 * header.
 */
#include "AI/UI/ToolRow.h"

#include "AI/UI/ChatLooks.h"
#include "AI/UI/ChatSpinner.h"
#include "AI/UI/ChatTextView.h"
#include "AI/UI/ElidedLabel.h"
#include "AI/UI/PanelView.h"
#include "Appearance/Palette.h"
#include "Support/Localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wendroft {

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kSystemGreen(52, 199, 89);
const QColor kSystemRed(255, 59, 48);
const QColor kSystemOrange(255, 149, 0);

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace

ToolRow::ToolRow(QWidget* parent)
    : ChatRowView(parent)
    , m_card(new PanelView(this))
    , m_header(new QWidget(m_card))
    , m_icon(new QLabel(m_header))
    , m_title(new ElidedLabel(Qt::ElideMiddle, m_header))
    , m_detail(new ElidedLabel(Qt::ElideRight, m_header))
    , m_spinner(new ChatSpinner(m_header))
    , m_state(new QLabel(m_header))
    , m_openButton(new QToolButton(m_header))
    , m_diff(new ChatTextView(m_card))
{
    m_card->setFill(Palette::sidebar());
    m_card->setBorder(Palette::divider());
    m_card->setRadius(8);
    m_icon->setFixedWidth(16);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setFont(chatFont(12.5));
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_detail->setFont(chatFont(11.5));
    m_detail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_state->setFixedWidth(14);
    m_state->setAlignment(Qt::AlignCenter);
    m_openButton->setAutoRaise(true);
    m_openButton->setFixedWidth(18);
    m_openButton->setToolTip(L(u"ai.row.open"_s));
    m_openButton->setAccessibleName(L(u"ai.row.open"_s));
    m_openButton->setCursor(Qt::PointingHandCursor);
    connect(m_openButton, &QToolButton::clicked, this, &ToolRow::openTarget);
    // The header is a plain widget with no clicked signal, so eventFilter() picks up its mouse
    // releases as well as its resizes.
    m_header->installEventFilter(this);
    m_header->setCursor(Qt::PointingHandCursor);
    m_diff->hide();

    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(7);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_detail);
    header->addWidget(m_spinner);
    header->addWidget(m_state);
    header->addWidget(m_openButton);
    auto* inside = new QVBoxLayout(m_card);
    inside->setContentsMargins(10, 7, 10, 7);
    inside->setSpacing(6);
    inside->addWidget(m_header);
    inside->addWidget(m_diff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->addWidget(m_card);
}

void ToolRow::present(const ChatItem& item)
{
    const bool dark = isDark(*this);
    // An item without tool data keeps the title and symbol already on the row.
    if (item.tool) {
        m_title->setFullText(item.tool->title);
        m_symbol = item.tool->symbol;
    }
    showSymbol(*m_icon, m_symbol, 12, Palette::textSecondary()->resolved(dark), QFont::Normal,
        u"wrench"_s);
    // The item's own detail wins over the tool's, even when it is an empty string; an empty result
    // hides the label.
    const QString detail
        = item.detail.value_or(item.tool && item.tool->detail ? *item.tool->detail : QString());
    m_detail->setFullText(detail);
    m_detail->setToolTip(detail);
    m_detail->setVisible(!detail.isEmpty());
    setTextColour(*m_detail, Palette::textTertiary(), *this);
    // Setting an empty string clears the tooltip that an earlier failed state may have left.
    m_card->setToolTip(
        item.toolState == ChatItem::ToolState::Failed && item.reason ? *item.reason : QString());

    const bool running = item.toolState == ChatItem::ToolState::Running;
    if (running) {
        m_spinner->start();
        m_state->hide();
    } else {
        m_spinner->stop();
        m_state->show();
    }
    // Running needs no symbol, since m_state is hidden and the spinner stands in its place.
    switch (item.toolState) {
    case ChatItem::ToolState::Running:
        break;
    case ChatItem::ToolState::Done:
        showSymbol(*m_state, u"checkmark"_s, 11, kSystemGreen, QFont::DemiBold);
        break;
    case ChatItem::ToolState::Failed:
        showSymbol(*m_state, u"exclamationmark.triangle.fill"_s, 11, kSystemOrange);
        break;
    case ChatItem::ToolState::Declined:
    case ChatItem::ToolState::Cancelled:
        showSymbol(*m_state, u"minus.circle"_s, 11, Palette::textTertiary()->resolved(dark));
        break;
    }
    setTextColour(*m_title,
        item.toolState == ChatItem::ToolState::Failed ? Palette::textSecondary()
                                                      : Palette::textPrimary(),
        *this);
    m_openButton->setIcon(
        symbolPixmap(u"arrow.up.right.square"_s, 12, Palette::textTertiary()->resolved(dark)));
    m_openButton->setVisible(!running && item.target.has_value());
    // m_expanded outlives each call, so a diff the user has opened stays open through later
    // updates.
    m_diff->setVisible(m_expanded && item.diff.has_value());
    // The optional starts empty and so differs from both true and false, which makes the first
    // diff render. After that the document is rebuilt only when the appearance flips, as its
    // colours are baked into the text formats.
    if (item.diff && m_renderedDiffDark != dark) {
        m_renderedDiffDark = dark;
        render(*item.diff, dark, *m_diff->document());
        m_diff->contentDidChange();
    }
    fitTitle();
}

bool ToolRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        fitTitle();
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press dragged off the header and released outside it does not count as a click.
        if (mouse->button() == Qt::LeftButton
            && m_header->rect().contains(mouse->position().toPoint())) {
            headerClicked();
            return true;
        }
    }
    return ChatRowView::eventFilter(watched, event);
}

// The title keeps its whole width up to most of the header's; the detail gives way before it.
// The detail is held narrow rather than the title wide: a minimum on the title would keep the card
// wider than a panel made narrower, its state and open button cut off at the panel's edge.
void ToolRow::fitTitle()
{
    const QLayout* layout = m_header->layout();
    int taken = 0;
    int parts = 0;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* part = layout->itemAt(i);
        // Hidden widgets report themselves empty and get no space from the layout, so they must
        // not count towards widths or gaps.
        if (part->isEmpty())
            continue;
        ++parts;
        if (part->widget() != m_title && part->widget() != m_detail)
            taken += part->sizeHint().width();
    }
    taken += layout->spacing() * std::max(0, parts - 1);
    // The title is counted at no more than three quarters of the header. With a header of 400 and
    // 76 taken by the other parts and gaps, a title wanting 350 counts as 300 and leaves the
    // detail 24; a title wanting 200 leaves it 124.
    const int title = std::min(m_title->sizeHint().width(), m_header->width() * 3 / 4);
    // In a very narrow header the remainder can fall below zero, and a widget's maximum width must
    // not be negative.
    m_detail->setMaximumWidth(std::max(0, m_header->width() - taken - title));
}

void ToolRow::headerClicked()
{
    if (!item())
        return;
    // A diff takes precedence over a target: the header then only folds, and the document is
    // reached through the open button.
    if (item()->diff) {
        m_expanded = !m_expanded;
        m_diff->setVisible(m_expanded);
    } else if (item()->target && onOpen) {
        onOpen(*item()->target);
    }
}

void ToolRow::openTarget()
{
    if (item() && item()->target && onOpen)
        onOpen(*item()->target);
}

void ToolRow::render(const DiffPreview& preview, bool dark, QTextDocument& document)
{
    document.clear();
    QTextOption option = document.defaultTextOption();
    // Long lines without spaces break at any character instead of running past the card's width.
    option.setWrapMode(QTextOption::WrapAnywhere);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    const QFont font = chatFont(11, QFont::Normal, ChatFontFamily::Fixed);
    for (qsizetype i = 0; i < preview.lines.size(); ++i) {
        const QString& line = preview.lines[i];
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(Palette::textSecondary()->resolved(dark));
        // Only the first character decides the tint; other lines keep the plain background.
        if (line.startsWith(u'+'))
            format.setBackground(withAlpha(kSystemGreen, 0.16));
        else if (line.startsWith(u'-'))
            format.setBackground(withAlpha(kSystemRed, 0.14));
        // A cleared document already has one empty block, which takes the first line. Inserting a
        // block only between lines avoids a blank one at either end.
        if (i > 0)
            cursor.insertBlock();
        // Inserting an empty string would leave no text to carry the format, so a blank line gets
        // a space to hold the fixed font and its line height.
        cursor.insertText(line.isEmpty() ? u" "_s : line, format);
    }
    // The ellipsis gets a block of its own, or the document's first block when there are no lines
    // at all.
    if (preview.isTruncated) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(Palette::textTertiary()->resolved(dark));
        if (!preview.lines.isEmpty())
            cursor.insertBlock();
        cursor.insertText(u"\u2026"_s, format);
    }
}

} // namespace wendroft
