#pragma once

#include "BlockModel/OutlineItem.h"
#include "Navigation/OutlineChange.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace wendroft {

// The headings of the current document in the inspector, indented by depth below the shallowest
// heading, the heading that holds the caret selected. It keeps no document: the window hands it
// the headings after every outline refresh and the caret after every selection change, and moves
// the caret when a heading is clicked (onSelect). Main thread only.
class OutlineViewController : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OutlineViewController)

public:
    static constexpr int kIndentPerLevel = 14;
    static constexpr int kInset = 8;

    explicit OutlineViewController(QWidget* parent = nullptr);

    std::function<void(const OutlineItem&)> onSelect;

    // Replaces the headings. Only the rows whose level or title changed are redrawn, and rows are
    // added or removed only where headings were, so that the selection and the scroll position
    // stay.
    void update(const QList<OutlineItem>& items);
    // The same for a change to the headings shown, at a cost in proportion to it.
    void apply(const OutlineChange& change);
    // Selects the last heading that starts at or before the caret (a UTF-16 offset); no row
    // before the first heading. Never calls onSelect.
    void highlight(int caret);

    const QList<OutlineItem>& items() const { return m_items; }
    int baseLevel() const { return m_baseLevel; }
    QListWidget* table() const { return m_table; }
    QLabel* emptyLabel() const { return m_emptyLabel; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rowClicked(int row);
    void reloadRows();
    void replaceRows(int first, int removed, QList<OutlineItem> items);
    void styleRow(QListWidgetItem& row, const OutlineItem& heading) const;
    void headingsDidChange();

    QLabel* m_titleLabel;
    QListWidget* m_table;
    QLabel* m_emptyLabel;
    QList<OutlineItem> m_items;
    std::array<int, 7> m_levelCounts {}; // headings per level, to find the shallowest
    int m_baseLevel = 1;
};

} // namespace wendroft
