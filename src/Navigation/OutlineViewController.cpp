#include "Navigation/OutlineViewController.h"

#include "Support/Localization.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

namespace wendroft {

namespace {

constexpr int kIndentRole = Qt::UserRole + 1;
// Beyond this many rows added or removed at once, the list is filled again in one go.
constexpr int kMostRowsInPlace = 256;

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

// Draws a heading's row: its title at its depth's indent, in its level's font and colour.
class OutlineCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row is as tall as a top-level heading's: a long outline is laid out without
    // measuring each of its titles.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem row = option;
        QStyledItemDelegate::initStyleOption(&row, index);
        row.font = fontFor(1);
        row.fontMetrics = QFontMetrics(row.font);
        row.text = QStringLiteral("X");
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        return { 0,
            style->sizeFromContents(QStyle::CT_ItemViewItem, &row, QSize(), widget).height() };
    }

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

// Every row is one height and its title is elided to the pane, so a changed title needs only its
// own row drawn again: QListView would lay the whole list out anew and draw every row.
class OutlineList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
        const QList<int>& roles) override
    {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }
};

bool sameRow(const OutlineItem& a, const OutlineItem& b)
{
    return a.level == b.level && a.title == b.title;
}

int levelSlot(int level)
{
    return std::clamp(level, 0, 6);
}

} // namespace

OutlineViewController::OutlineViewController(QWidget* parent)
    : QWidget(parent)
    , m_titleLabel(new QLabel(L("outline.title"), this))
    , m_table(new OutlineList(this))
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
    m_table->setUniformItemSizes(true);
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
    // The rows that differ lie between the longest equal start and the longest equal end.
    const qsizetype common = std::min(items.size(), m_items.size());
    qsizetype head = 0;
    while (head < common && sameRow(items[head], m_items[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head
        && sameRow(items[items.size() - 1 - tail], m_items[m_items.size() - 1 - tail]))
        ++tail;
    replaceRows(
        int(head), int(m_items.size() - head - tail), items.mid(head, items.size() - head - tail));
    for (qsizetype i = 0; i < items.size(); ++i)
        m_items[i].location = items[i].location;
    headingsDidChange();
}

void OutlineViewController::apply(const OutlineChange& change)
{
    Q_ASSERT(change.first >= 0 && change.removed >= 0
        && change.first + change.removed <= m_items.size());
    replaceRows(change.first, change.removed, change.items);
    for (qsizetype i = change.first + change.items.size(); i < m_items.size(); ++i)
        m_items[i].location += change.shift;
    headingsDidChange();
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

// Puts items in place of the removed rows from first on: rows that stay as they were are left
// alone, the others are restyled in place, and rows are added or taken only for the difference.
void OutlineViewController::replaceRows(int first, int removed, QList<OutlineItem> items)
{
    for (int i = first; i < first + removed; ++i)
        --m_levelCounts[std::size_t(levelSlot(m_items[i].level))];
    for (const OutlineItem& heading : items)
        ++m_levelCounts[std::size_t(levelSlot(heading.level))];
    const int oldBase = m_baseLevel;
    const auto shallowest
        = std::ranges::find_if(m_levelCounts, [](int count) { return count > 0; });
    m_baseLevel = shallowest == m_levelCounts.end() ? 1 : int(shallowest - m_levelCounts.begin());

    const int added = int(items.size()) - removed;
    const int kept = std::min(removed, int(items.size()));
    if (std::abs(added) > kMostRowsInPlace) {
        m_items.remove(first, removed);
        m_items.insert(first, items.size(), OutlineItem {});
        std::ranges::move(items, m_items.begin() + first);
        reloadRows();
        return;
    }
    for (int k = 0; k < kept; ++k) {
        OutlineItem& heading = m_items[first + k];
        const bool restyle = !sameRow(heading, items[k]);
        heading = std::move(items[k]);
        if (restyle)
            styleRow(*m_table->item(first + k), m_items[first + k]);
    }
    if (added < 0) {
        m_items.remove(first + kept, -added);
        for (int row = first + removed - 1; row >= first + kept; --row)
            delete m_table->takeItem(row);
    }
    for (int k = kept; k < items.size(); ++k) {
        m_items.insert(first + k, std::move(items[k]));
        auto* row = new QListWidgetItem;
        styleRow(*row, m_items[first + k]);
        m_table->insertItem(first + k, row);
    }
    if (m_baseLevel != oldBase) {
        for (int row = 0; row < m_items.size(); ++row)
            styleRow(*m_table->item(row), m_items[row]);
    }
}

void OutlineViewController::styleRow(QListWidgetItem& item, const OutlineItem& heading) const
{
    item.setText(heading.title.isEmpty() ? QStringLiteral(" ") : heading.title);
    item.setFont(fontFor(heading.level));
    item.setData(Qt::ForegroundRole,
        heading.level >= 3 ? QVariant(QBrush(palette().color(QPalette::PlaceholderText)))
                           : QVariant());
    item.setData(kIndentRole, std::max(heading.level - m_baseLevel, 0) * kIndentPerLevel + kInset);
}

void OutlineViewController::headingsDidChange()
{
    m_emptyLabel->setVisible(m_items.isEmpty());
    m_table->setVisible(!m_items.isEmpty());
}

void OutlineViewController::reloadRows()
{
    m_table->clear();
    for (const OutlineItem& heading : m_items) {
        auto* row = new QListWidgetItem;
        styleRow(*row, heading);
        m_table->addItem(row);
    }
}

} // namespace wendroft
