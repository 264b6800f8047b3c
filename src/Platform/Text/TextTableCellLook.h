#pragma once

#include "Platform/Text/AttributeValue.h"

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

// How a table cell is spaced and drawn. From the outside in, a cell is its content, padding,
// border and margin. A table has thousands of cells but a handful of looks, so cells that look
// alike share one; it is immutable once shared.
struct TextTableCellLook
{
    BoxEdges border;
    BoxEdges padding;
    BoxEdges margin;
    AttributeValue borderColor; // QColor or DynamicColor; none draws no border
    AttributeValue backgroundColor; // QColor or DynamicColor; none leaves the cell clear
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;

    friend bool operator==(const TextTableCellLook&, const TextTableCellLook&) = default;
};

using TextTableCellLookPtr = std::shared_ptr<const TextTableCellLook>;

} // namespace wendroft
