#pragma once

#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/TextTableBlock.h"

#include <memory>
#include <vector>

namespace wendroft {

// Lays out the consecutive cell paragraphs of one table as a grid. Columns share the width:
// all get their natural width and the rest in proportion to it when that fits; else their
// minimum width and the rest in proportion to what they lack; else their minimum scaled down.
// Each row is as tall as its tallest cell; its height is kept by its last paragraph, the others
// get 0, and every cell's lines are placed relative to the row's top.
class TableLayouter
{
public:
    explicit TableLayouter(ParagraphLayouter& layouter)
        : m_layouter(layouter)
    { }

    struct CellParagraph
    {
        TextRange range;
        TextTableBlockPtr block;
    };
    std::vector<std::unique_ptr<ParagraphLayout>> layOut(
        const std::vector<CellParagraph>& paragraphs, qreal left, qreal width);

private:
    struct Cell
    {
        TextTableBlockPtr block;
        std::vector<std::size_t> paragraphs;
        ParagraphLayouter::Widths widths;
    };

    static std::vector<qreal> columnWidths(
        const std::vector<Cell>& cells, int columns, qreal width);
    void layOutRow(const std::vector<CellParagraph>& paragraphs, const std::vector<Cell>& row,
        const std::vector<qreal>& columnLefts, const std::vector<qreal>& widths,
        std::vector<std::unique_ptr<ParagraphLayout>>& result);

    ParagraphLayouter& m_layouter;
};

} // namespace wendroft
