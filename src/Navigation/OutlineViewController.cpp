#include "Navigation/OutlineViewController.h"

#include "Support/Localization.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace wendroft {

namespace {

constexpr int kIndentRole = Qt::UserRole + 1;

// Draws a heading's row: its title at its depth's indent, in its level's font and colour.
class OutlineCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int indent = index.data(kIndentRole).toInt();
        option->rect.adjust(indent, 0, -OutlineViewController::kInset, 0);
        option->textElideMode = Qt::ElideRight;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        // The selection spans the whole row; the text starts at the indent.
        QStyleOptionViewItem background = option;
        QStyledItemDelegate::initStyleOption(&background, index);
        background.text.clear();
        option.widget->style()->drawControl(
            QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyleOptionViewItem text = option;
        initStyleOption(&text, index);
        text.backgroundBrush = Qt::NoBrush;
        text.state &= ~QStyle::State_HasFocus;
        const QPalette::ColorGroup group
            = text.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        if (text.state & QStyle::State_Selected) {
            painter->setPen(text.palette.color(group, QPalette::HighlightedText));
        } else {
            painter->setPen(text.palette.color(group, QPalette::Text));
            const QVariant colour = index.data(Qt::ForegroundRole);
            if (colour.isValid())
                painter->setPen(colour.value<QBrush>().color());
        }
        painter->setFont(text.font);
        painter->drawText(text.rect, Qt::AlignVCenter | Qt::AlignLeft,
            text.fontMetrics.elidedText(text.text, Qt::ElideRight, text.rect.width()));
    }
};

// Pixels, as the sidebar's rows: printer's points would make a row a third larger and elide most
// headings at the pane's width.
QFont fontFor(int level)
{
    QFont font;
    if (level < 2) {
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
    } else {
        font.setPixelSize(12);
    }
    return font;
}

bool sameHeadings(const QList<OutlineItem>& a, const QList<OutlineItem>& b)
{
    return std::ranges::equal(a, b, [](const OutlineItem& x, const OutlineItem& y) {
        return x.level == y.level && x.title == y.title;
    });
}

} // namespace

OutlineViewController::OutlineViewController(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(L("outline.title"), this))
    , m_table(new QListWidget(this))
    , m_emptyLabel(new QLabel(L("outline.empty"), this))
{
    QFont title = m_titleLabel->font();
    title.setPointSizeF(13);
    title.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(title);

    m_table->setAccessibleName(L("outline.accessibility"));
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setItemDelegate(new OutlineCellDelegate(m_table));
    m_table->viewport()->setAutoFillBackground(false);
    m_table->setAutoFillBackground(false);
    m_table->setUniformItemSizes(false);
    connect(m_table, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { rowClicked(m_table->row(item)); });

    QFont empty = m_emptyLabel->font();
    empty.setPointSizeF(12.5);
    m_emptyLabel->setFont(empty);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setForegroundRole(QPalette::PlaceholderText);

    m_emptyLabel->setVisible(m_items.isEmpty());
    m_table->setVisible(!m_items.isEmpty());
}

void OutlineViewController::update(const QList<OutlineItem>& items)
{
    const bool changed = !sameHeadings(items, m_items);
    m_items = items;
    m_baseLevel
        = items.isEmpty() ? 1 : std::ranges::min_element(items, {}, &OutlineItem::level)->level;
    m_emptyLabel->setVisible(items.isEmpty());
    m_table->setVisible(!items.isEmpty());
    if (changed)
        reloadRows();
}

void OutlineViewController::highlight(int caret)
{
    if (m_items.isEmpty())
        return;
    // Called on every caret move: the headings are in text order, so a binary search finds it.
    const int index = int(std::ranges::upper_bound(m_items, caret, {}, &OutlineItem::location)
                          - m_items.begin())
        - 1;
    if (index < 0) {
        m_table->clearSelection();
        m_table->setCurrentRow(-1);
        return;
    }
    if (m_table->currentRow() == index && m_table->item(index)->isSelected())
        return;
    m_table->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    m_table->scrollToItem(m_table->item(index));
}

void OutlineViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_titleLabel->adjustSize();
    m_titleLabel->move(16, 10);
    const int top = m_titleLabel->geometry().bottom() + 1 + 8;
    m_table->setGeometry(0, top, width(), std::max(height() - top, 0));
    const int emptyWidth = std::max(width() - 40, 0);
    const int emptyHeight = m_emptyLabel->heightForWidth(emptyWidth);
    m_emptyLabel->setGeometry(
        20, height() / 2 - 30 - emptyHeight / 2, emptyWidth, std::max(emptyHeight, 0));
}

// Deeper headings keep their secondary colour in a new appearance.
void OutlineViewController::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    for (int row = 0; row < m_table->count() && row < m_items.size(); ++row) {
        if (m_items[row].level >= 3)
            m_table->item(row)->setForeground(palette().color(QPalette::PlaceholderText));
    }
}

void OutlineViewController::rowClicked(int row)
{
    if (row < 0 || row >= m_items.size() || !onSelect)
        return;
    onSelect(m_items[row]);
}

void OutlineViewController::reloadRows()
{
    m_table->clear();
    for (const auto& heading : m_items) {
        auto* row
            = new QListWidgetItem(heading.title.isEmpty() ? QStringLiteral(" ") : heading.title);
        row->setFont(fontFor(heading.level));
        if (heading.level >= 3)
            row->setForeground(palette().color(QPalette::PlaceholderText));
        row->setData(
            kIndentRole, std::max(heading.level - m_baseLevel, 0) * kIndentPerLevel + kInset);
        m_table->addItem(row);
    }
}

} // namespace wendroft
