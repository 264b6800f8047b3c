#pragma once

#include "EditorView/Widgets/SlashItem.h"

#include <QFont>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace wendroft {

class SlashCanvas;

// The slash menu's list: the rows of the matching commands on a canvas in a scroll area, the
// selected row highlighted. Rows are 34 high below a 6 margin; at most nine show, more scroll.
class SlashListView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 34;
    static constexpr int kMargin = 6;
    static constexpr int kVisibleRows = 9;

    explicit SlashListView(QWidget* parent = nullptr);

    // Computed once, from the whole catalog: the panel is as wide as its widest row needs.
    static int listWidth();
    static const QFont& titleFont();
    static const QFont& hintFont();
    // Row index's rect on the canvas.
    static QRect rowRect(int index, int canvasWidth);
    // The list's height for count rows (an empty list shows one row of text).
    static int height(int count, int maxRows);

    std::function<void(int row)> onChoose; // a click on a row
    std::function<void(int row)> onHover; // the pointer moved over a row

    void set(std::vector<SlashItem> items, int selected);
    // Selects a row; with Scroll::Yes also scrolls it into view.
    enum class Scroll { No, Yes };
    void select(int index, Scroll scroll);
    const std::vector<SlashItem>& items() const { return m_items; }
    int selectedIndex() const { return m_selected; }
    SlashCanvas& canvas() const { return *m_canvas; }
    QScrollArea& scrollArea() const { return *m_scrollArea; }

private:
    void scrollToSelection();

    std::vector<SlashItem> m_items;
    int m_selected = 0;
    QScrollArea* m_scrollArea;
    SlashCanvas* m_canvas;
};

} // namespace wendroft
