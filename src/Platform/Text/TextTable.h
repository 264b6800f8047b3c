#pragma once

#include "Platform/Text/AttributeValue.h"

#include <memory>

namespace wendroft {

// A table laid out as a grid by the layout manager: consecutive paragraphs whose text block is
// a cell of the same table. It spans the whole line width; borders are not collapsed
// (each cell draws its own) and empty cells are drawn like any other. Compared by identity; the
// column count may change while cells refer to it, and only on the main thread.
class TextTable final : public AttributeObject
{
public:
    explicit TextTable(int numberOfColumns)
        : m_numberOfColumns(numberOfColumns)
    { }

    int numberOfColumns() const { return m_numberOfColumns; }
    // Lay the table out again afterwards (LayoutManager::invalidateLayout over its paragraphs).
    void setNumberOfColumns(int columns) { m_numberOfColumns = columns; }

private:
    int m_numberOfColumns;
};

using TextTablePtr = std::shared_ptr<TextTable>;

} // namespace wendroft
