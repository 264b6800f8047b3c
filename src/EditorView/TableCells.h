#pragma once

#include "Editor/Operations/EditorOps.h"

namespace wendroft {

class MarkdownTextView;

// Moving between and adding a table's cells in the editing view. Main thread only.
class TableCells
{
    Q_DISABLE_COPY_MOVE(TableCells)

public:
    explicit TableCells(MarkdownTextView& view);

    // Selects the content of the cell at location and brings it into sight.
    void select(int location);
    // A row of empty cells at index of the table, the caret in its cell of column.
    void addRow(const EditorOps::TableContext& context, int index, int column);

private:
    MarkdownTextView& m_view;
};

} // namespace wendroft
