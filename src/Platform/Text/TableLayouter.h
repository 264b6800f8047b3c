#pragma once

#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/TextTableBlock.h"

#include <memory>
#include <vector>

namespace wendroft {

// Lays out the consecutive cell paragraphs of one table as a grid. Every column is at least as
// wide as its longest unbreakable piece (capped, so that a long address or a picture cannot take
// the table) and the rest of the width is shared by content: all columns get their natural width
// and the rest in proportion to it when that fits; else their minimum and the rest in proportion
// to what they lack. When even the minimums do not fit, the table grows past the width if it may
// overflow, each column as wide as its longest line up to half the width (never below its
// minimum); else their content is squeezed to fit (words then break anywhere).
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
    // kept holds, for some paragraphs, their layout from the last time: a cell still in its
    // place keeps its measure, and its lines too when its column keeps its width.
    std::vector<std::unique_ptr<ParagraphLayout>> layOut(
        const std::vector<CellParagraph>& paragraphs, qreal left, qreal width, bool mayOverflow,
        std::vector<std::unique_ptr<ParagraphLayout>> kept = {});

    struct Column
    {
        qreal natural = 0; // the widest cell unwrapped, padding and borders included
        qreal minimum = 0; // the widest unbreakable piece (capped), padding and borders included
        qreal extra = 0; // padding, borders and margins
    };
    static std::vector<qreal> columnWidths(
        std::vector<Column> columns, qreal width, bool mayOverflow);

private:
    struct Cell
    {
        TextTableBlockPtr block;
        std::vector<std::size_t> paragraphs;
        ParagraphLayouter::Widths widths;
    };

    static std::vector<Column> measureColumns(
        const std::vector<Cell>& cells, int columns, qreal width);
    void layOutRow(const std::vector<CellParagraph>& paragraphs, const std::vector<Cell>& row,
        const std::vector<qreal>& columnLefts, const std::vector<qreal>& widths,
        std::vector<std::unique_ptr<ParagraphLayout>>& kept,
        std::vector<std::unique_ptr<ParagraphLayout>>& result);
    // The paragraph laid out in its cell's content band, or its kept layout moved there.
    std::unique_ptr<ParagraphLayout> cellParagraph(
        TextRange range, qreal left, qreal width, std::unique_ptr<ParagraphLayout> kept);

    ParagraphLayouter& m_layouter;
    std::vector<ParagraphLayouter::Widths> m_measures; // of each paragraph, while laying out
};

} // namespace wendroft
