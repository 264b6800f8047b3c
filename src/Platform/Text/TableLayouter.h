#pragma once

#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/TextTableBlock.h"

#include <limits>
#include <memory>
#include <optional>
#include <ranges>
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
// A table that scrolls sideways is measured exactly from its left edge to well past the view;
// once those columns alone overflow the width, the plain text of the columns beyond is sized by
// an estimate, until the view comes near them. Such a cell on one line is given no layout: its
// row knows its height, and layOutEstimatedCell makes its layout (placed unshaped,
// CellBox::estimated) when it is asked about.
class TableLayouter
{
public:
    class Room;
    // room, when given, keeps the measures' memory from one layout to the next: a wide table's
    // measures take a megabyte, which the system would hand over as fresh pages each time.
    explicit TableLayouter(ParagraphLayouter& layouter, Room* room = nullptr);

    struct CellParagraph
    {
        TextRange range;
        TextTableBlockPtr block;
    };
    struct Placement
    {
        // Of each paragraph; none for a cell sized by an estimate and left unmade.
        std::vector<std::unique_ptr<ParagraphLayout>> layouts;
        std::vector<qreal> heights; // each paragraph's share of the stack
        qreal right = 0; // where the rightmost cell's frame ends
        // Where the first cell sized by an estimate starts; infinity when none is.
        qreal estimatedLeft = std::numeric_limits<qreal>::infinity();
    };
    // kept holds, for some paragraphs, their layout from the last time: a cell still in its
    // place keeps its measure, and its lines too when its column keeps its width. left is the
    // table's left edge: minus its scroll offset.
    Placement layOut(const std::vector<CellParagraph>& paragraphs, qreal left, qreal width,
        bool mayOverflow, std::vector<std::unique_ptr<ParagraphLayout>> kept = {});
    // Whether a table scrolled to offset comes near its estimated columns, which start at
    // measuredWidth from its left edge: it is to be laid out again.
    static bool nearsEstimates(qreal offset, qreal width, qreal measuredWidth);

    struct Column
    {
        qreal natural = 0; // the widest cell unwrapped, padding and borders included
        qreal minimum = 0; // the widest unbreakable piece (capped), padding and borders included
        qreal extra = 0; // padding, borders and margins
    };
    static std::vector<qreal> columnWidths(
        std::vector<Column> columns, qreal width, bool mayOverflow);

    // The columns of the last layOut: what sized them, their widths, and their lefts from the
    // table's left edge.
    struct Grid
    {
        std::vector<Column> columns;
        std::vector<qreal> widths;
        std::vector<qreal> lefts;
        qreal width = 0;
        bool mayOverflow = false;
    };
    const Grid& grid() const { return m_grid; }
    // The grid after the measure of a cell's only paragraph went from before to after, when its
    // column alone tells: none when its widest cell narrowed (the others decide then) or when
    // other columns change width too.
    static std::optional<Grid> gridAfterEdit(Grid grid, const TextTableBlock& block,
        ParagraphLayouter::Widths before, ParagraphLayouter::Widths after);
    // A cell of a column and its measure.
    struct CellWidths
    {
        const TextTableBlock* block = nullptr;
        ParagraphLayouter::Widths widths;
    };
    // The grid with the column at index sized anew by all its cells, when its column alone
    // tells: none when other columns change width too.
    static std::optional<Grid> gridWithColumn(
        Grid grid, std::size_t index, const std::vector<CellWidths>& cells);
    // A cell's only paragraph laid out in its place in the grid, in a row rowHeight tall, the
    // table's left edge at left. Its height is 0: the row's last paragraph holds the row's.
    // shaping, when given, is its measure's (ParagraphLayouter::measure), for it to go on with.
    std::unique_ptr<ParagraphLayout> layOutCell(TextRange range, const TextTableBlockPtr& block,
        const Grid& grid, qreal left, qreal rowHeight, ParagraphLayouter::Widths widths,
        std::unique_ptr<QTextLayout> shaping = nullptr);
    // Whether a cell's layout holds as it is when its column widens to the grid's width: one
    // line of text left to right, aligned left, in the column's band. Its lines stand where a
    // new layout would put them; only its band and frame grow.
    static bool holdsWhenWider(const ParagraphLayout& layout, const Grid& grid, qreal left);
    // Such a cell's band and frame grown to its column's width in the grid.
    static void widen(ParagraphLayout& layout, const Grid& grid, qreal left);
    // A cell left unmade by layOut, placed unshaped in its column of the grid as layOut would
    // have placed it (shaped, should its text no longer allow that).
    std::unique_ptr<ParagraphLayout> layOutEstimatedCell(TextRange range,
        const TextTableBlockPtr& block, const Grid& grid, qreal left, qreal rowHeight);
    // A cell's only paragraph, laid out and placed in its row, placed again in its row grown or
    // shrunk to rowHeight: moved down as layOut would place it there, its frame as tall.
    static void placeInRow(ParagraphLayout& layout, qreal rowHeight);
    // How tall the cell of the layout is, its own content with padding, borders and margins,
    // and the row it stands in.
    static qreal cellHeight(const ParagraphLayout& layout);
    static qreal rowHeight(const ParagraphLayout& layout);

private:
    // The paragraphs a cell takes, which follow one another: by their indexes.
    struct ParagraphSpan
    {
        std::size_t first = 0;
        std::size_t end = 0;
        std::size_t size() const { return end - first; }
        std::size_t front() const { return first; }
        std::size_t back() const { return end - 1; }
        auto indexes() const { return std::views::iota(first, end); }
    };
    struct Cell
    {
        TextTableBlockPtr block;
        ParagraphSpan paragraphs;
        ParagraphLayouter::Widths widths;
    };

    struct Measure
    {
        ParagraphLayouter::Widths widths;
        bool estimated = false;
        // What estimating it read, for its unshaped layout; none when it kept its old measure.
        std::optional<ParagraphLayouter::Estimate> estimate;
    };

public:
    class Room
    {
        friend class TableLayouter;
        std::vector<Measure> measures;
    };

private:
    static void addCell(Column& column, const Cell& cell, qreal width);
    static void addCell(
        Column& column, const TextTableBlock& block, ParagraphLayouter::Widths widths, qreal width);
    // The grid whose column at index went from was to what it holds now, its widths and lefts
    // following; none when other columns change width too.
    static std::optional<Grid> resized(Grid grid, std::size_t index, const Column& was);
    static Column floored(Column column);
    // The width a column takes in a table wider than the width.
    static qreal overflowing(const Column& floored, qreal width);
    // Whether the grid's minimums overflow its width both with the column at index as it was
    // and as it is now.
    static bool overflowsBeforeAndAfter(const Grid& grid, std::size_t index, const Column& was);
    static std::vector<Column> measureColumns(
        const std::vector<Cell>& cells, int columns, qreal width);
    // Measures the cells column by column from the left; estimates once the columns measured
    // overflow the width and reach well past the view, at offset.
    void measureCells(const std::vector<CellParagraph>& paragraphs, std::vector<Cell>& cells,
        int columns, qreal offset, qreal width, bool mayOverflow,
        const std::vector<std::unique_ptr<ParagraphLayout>>& kept);
    Measure measureParagraph(
        std::size_t paragraph, TextRange range, const ParagraphLayout* kept, bool estimating);
    void layOutRow(const std::vector<CellParagraph>& paragraphs, const std::vector<Cell>& row,
        const std::vector<qreal>& columnLefts, const std::vector<qreal>& widths,
        std::vector<std::unique_ptr<ParagraphLayout>>& kept, Placement& result);
    // How tall an estimated cell's only paragraph stands in a band of width, when it is left
    // unmade; none when it is to be laid out.
    std::optional<qreal> unmadeHeight(const Cell& cell, qreal width) const;
    // The paragraph laid out in its cell's content band, or its kept layout moved there.
    // An estimated cell is placed unshaped when its text fits on one line.
    std::unique_ptr<ParagraphLayout> cellParagraph(std::size_t paragraph, TextRange range,
        qreal left, qreal width, std::unique_ptr<ParagraphLayout> kept);

    // Where a cell's lines go down to in a row of rowHeight, its own content being cellHeight
    // tall with its extras, and the frame it draws there.
    static qreal placementShift(const TextTableCellLook& look, qreal rowHeight, qreal cellHeight);
    static QRectF cellFrame(
        const TextTableCellLook& look, qreal left, qreal width, qreal rowHeight);

    ParagraphLayouter& m_layouter;
    Room m_ownRoom;
    std::vector<Measure>& m_measures; // of each paragraph, while laying out
    // The shaping of each paragraph measured on one line, for its layout to take on.
    std::vector<std::unique_ptr<QTextLayout>> m_shapings;
    Grid m_grid;
};

} // namespace wendroft
