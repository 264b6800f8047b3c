#pragma once

#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/TextTable.h"

#include <memory>

namespace wendroft {

// Widths of the four sides of a box, in points.
struct BoxEdges
{
    qreal top = 0;
    qreal left = 0;
    qreal bottom = 0;
    qreal right = 0;
    friend bool operator==(const BoxEdges&, const BoxEdges&) = default;
};

enum class VerticalAlignment { Top, Middle, Bottom };

// One cell of a text table, the text block of the paragraphs shown in it. From the outside in, a
// cell is its content, padding, border and margin; a row is as tall as its tallest cell and
// the cells are aligned in it vertically. Compared by identity: a cell that moves to another row
// or column needs a new block. Configure it before it is stored in a paragraph style.
class TextTableBlock final : public AttributeObject
{
public:
    TextTableBlock(std::shared_ptr<const TextTable> table, int row, int column)
        : m_table(std::move(table))
        , m_row(row)
        , m_column(column)
    { }

    const std::shared_ptr<const TextTable>& table() const { return m_table; }
    int startingRow() const { return m_row; }
    int startingColumn() const { return m_column; }

    BoxEdges border;
    BoxEdges padding;
    BoxEdges margin;
    AttributeValue borderColor; // QColor or DynamicColor; none draws no border
    AttributeValue backgroundColor; // QColor or DynamicColor; none leaves the cell clear
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;

private:
    std::shared_ptr<const TextTable> m_table;
    int m_row;
    int m_column;
};

using TextTableBlockPtr = std::shared_ptr<const TextTableBlock>;

} // namespace wendroft
