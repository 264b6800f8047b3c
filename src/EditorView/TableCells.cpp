/*
 * Selects a table cell's content and inserts empty rows, writing the whole table back as one
 * replacement.
 */
#include "EditorView/TableCells.h"

#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

TableCells::TableCells(MarkdownTextView& view)
    : m_view(view)
{ }

void TableCells::select(int location)
{
    if (m_view.textStorage().length() == 0)
        return;
    m_view.setSelectedRange(m_view.doc().para(location).content);
    m_view.scrollRangeToVisible(m_view.selectedRange());
}

void TableCells::addRow(const EditorOps::TableContext& context, int index, int column)
{
    // Works on a copy, leaving the caller's context as it was. The new row gets one empty cell per
    // column alignment.
    EditorOps::TableGrid grid = context.grid;
    grid.rows.insert(
        grid.rows.begin() + index, std::vector<AttributedString>(std::size_t(grid.aligns.size())));
    // The caret offset is taken from the grid with the new row in it, then shifted by the table's
    // start in the text.
    m_view.edits().replaceWhole(
        context.range, grid.render(), context.range.location + grid.offset(index, column));
}

} // namespace wendroft
