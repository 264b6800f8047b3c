#pragma once

#include "Platform/Text/TextTable.h"
#include "Platform/Text/TextTableCellLook.h"

#include <QtGlobal>

#include <memory>

namespace wendroft {

// One cell of a text table, the text block of the paragraphs shown in it: where it stands and how
// it looks. A row is as tall as its tallest cell and the cells are aligned in it vertically.
// Compared by identity: a cell that moves to another row or column needs a new block, though it
// may keep its look.
class TextTableBlock final : public AttributeObject
{
public:
    TextTableBlock(
        std::shared_ptr<const TextTable> table, int row, int column, TextTableCellLookPtr look)
        : m_table(std::move(table))
        , m_look(std::move(look))
        , m_row(row)
        , m_column(column)
    {
        Q_ASSERT(m_look);
    }

    const std::shared_ptr<const TextTable>& table() const { return m_table; }
    int startingRow() const { return m_row; }
    int startingColumn() const { return m_column; }
    const TextTableCellLook& look() const { return *m_look; }

private:
    std::shared_ptr<const TextTable> m_table;
    TextTableCellLookPtr m_look;
    int m_row;
    int m_column;
};

using TextTableBlockPtr = std::shared_ptr<const TextTableBlock>;

} // namespace wendroft
