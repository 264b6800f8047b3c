/*
 * Edits tables and indents code. A table lives in the document as a run of cell paragraphs sharing
 * a table number; tableContext() gathers that run into a TableGrid, an operation changes a copy of
 * the grid, and rendered() writes the whole table back in place of the old range. Cell indices are
 * therefore never patched one by one. indentCode() stands apart: it rebuilds the code and raw
 * lines of a selection in one edit.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"

#include <algorithm>

namespace wendroft::EditorOps {

namespace {

// The pointer refers into the paragraph's block info, so that info has to outlive it. Null means
// the paragraph is not a cell.
const Leaf::Cell* cellOf(const ParagraphEntry& para)
{
    return para.info->leaf().as<Leaf::Cell>();
}

// Accepts a missing paragraph, so a walk with prev() or next() ends by itself at the document's
// edges.
bool inTable(const std::optional<ParagraphEntry>& para, int table)
{
    const Leaf::Cell* cell = para ? cellOf(*para) : nullptr;
    return cell && cell->table == table;
}

// Returns null for a row shorter than the table. The row index itself is not checked and has to be
// valid.
const AttributedString* cellText(const TableGrid& grid, int row, int col)
{
    const auto& cells = grid.rows[std::size_t(row)];
    return std::size_t(col) < cells.size() ? &cells[std::size_t(col)] : nullptr;
}

// The whole table replaced by the grid's rendering, the caret at the start of one cell.
OpResult rendered(const TableContext& context, const TableGrid& grid, int row, int col)
{
    // The offset comes from the new grid, not the old one, since the caret has to fit the text
    // being put in.
    const int caret = context.range.location + grid.offset(row, col);
    return OpResult::edit(Edit { context.range, grid.render(), TextRange { caret, 0 }, false });
}

std::vector<AttributedString> emptyRow(const TableGrid& grid)
{
    return std::vector<AttributedString>(std::size_t(grid.aligns.size()));
}

int lastIndex(std::size_t count)
{
    return int(count) - 1;
}

} // namespace

// Numbers rows and columns afresh and writes the column count and alignment into each cell, so
// callers may insert or erase rows and columns without fixing indices. Missing cells come out
// empty.
AttributedString TableGrid::render() const
{
    AttributedString result;
    const int cols = int(aligns.size());
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < cols; ++c) {
            const BlockInfoPtr info = makeInfo(Leaf::Cell { id, r, c, cols, aligns[c] }, chain);
            const AttributedString* text = cellText(*this, r, c);
            result.append(paragraph(text ? *text : AttributedString(), info, std::nullopt));
        }
    }
    return result;
}

// Has to count exactly what render() writes: each cell's text plus one for its break. With two
// columns and a first row of "ab" and "c", the cell at row 1, column 0 starts at 3 + 2 = 5. A
// position outside the grid gives the full length.
int TableGrid::offset(int row, int col) const
{
    int offset = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < int(aligns.size()); ++c) {
            if (r == row && c == col)
                return offset;
            const AttributedString* text = cellText(*this, r, c);
            offset += (text ? text->length() : 0) + 1;
        }
    }
    return offset;
}

std::optional<TableContext> tableContext(const Doc& doc, int location)
{
    if (doc.length() == 0)
        return std::nullopt;
    const ParagraphEntry at = doc.para(location);
    const Leaf::Cell* here = cellOf(at);
    if (!here)
        return std::nullopt;
    ParagraphEntry first = at;
    // Goes back to the table's first cell, so that the forward walk below collects the cells in
    // document order.
    for (auto p = doc.prev(at); inTable(p, here->table); p = doc.prev(*p))
        first = *p;
    std::vector<ParagraphEntry> cells { first };
    for (auto p = doc.next(first); inTable(p, here->table); p = doc.next(*p))
        cells.push_back(*p);

    int rowCount = 0;
    // Sized by the highest row index found rather than by the number of cells, so a table with
    // missing cells still gets all its rows.
    for (const ParagraphEntry& p : cells)
        rowCount = std::max(rowCount, cellOf(p)->row + 1);
    TableContext context;
    TableGrid& grid = context.grid;
    grid.id = here->table;
    grid.chain = at.info->chain();
    grid.aligns = QList<ColumnAlign>(here->cols, ColumnAlign::None);
    grid.rows.assign(std::size_t(rowCount), std::vector<AttributedString>(std::size_t(here->cols)));
    for (const ParagraphEntry& p : cells) {
        // Cells whose indices do not fit the grid are skipped, which keeps the writes below in
        // bounds.
        const Leaf::Cell* cell = cellOf(p);
        if (cell->col >= here->cols || cell->row < 0 || cell->col < 0)
            continue;
        grid.rows[std::size_t(cell->row)][std::size_t(cell->col)]
            = doc.text().attributedSubstring(p.content);
        // Row 0 alone sets the column alignments; those stored in lower rows are ignored.
        if (cell->row == 0)
            grid.aligns[cell->col] = cell->align;
    }
    context.range
        = TextRange { first.range.location, cells.back().range.end() - first.range.location };
    context.row = here->row;
    context.col = here->col;
    return context;
}

OpResult tableAddColumn(const Doc& doc, int location, Side side)
{
    const auto context = tableContext(doc, location);
    if (!context)
        return OpResult::noop();
    TableGrid grid = context->grid;
    // This is the index the new column will have. From column 1, Left inserts at 1 and pushes the
    // current column to 2, while Right inserts at 2. The caret goes to the new cell in the same
    // row.
    const int col = side == Side::Left ? context->col : context->col + 1;
    grid.aligns.insert(col, ColumnAlign::None);
    for (auto& row : grid.rows)
        row.insert(
            row.begin() + std::min<std::ptrdiff_t>(col, std::ssize(row)), AttributedString());
    return rendered(*context, grid, context->row, col);
}

OpResult tableDeleteRow(const Doc& doc, int location)
{
    const auto context = tableContext(doc, location);
    // Row 0 cannot be deleted, so at least one row remains and lastIndex() below never yields -1.
    if (!context || context->row == 0)
        return OpResult::noop();
    TableGrid grid = context->grid;
    grid.rows.erase(grid.rows.begin() + context->row);
    // The caret goes to the row that moved up, or to the new last row. Deleting row 2 of three
    // leaves two rows, so min(2, 1) picks row 1.
    return rendered(
        *context, grid, std::min(context->row, lastIndex(grid.rows.size())), context->col);
}

OpResult tableDeleteColumn(const Doc& doc, int location)
{
    const auto context = tableContext(doc, location);
    // The last remaining column is kept, as a grid without columns would render to nothing.
    if (!context || context->grid.aligns.size() < 2)
        return OpResult::noop();
    TableGrid grid = context->grid;
    grid.aligns.removeAt(context->col);
    for (auto& row : grid.rows) {
        if (context->col < std::ssize(row))
            row.erase(row.begin() + context->col);
    }
    return rendered(
        *context, grid, context->row, std::min(context->col, int(grid.aligns.size()) - 1));
}

OpResult tableSetAlignment(const Doc& doc, int location, ColumnAlign align)
{
    const auto context = tableContext(doc, location);
    if (!context)
        return OpResult::noop();
    TableGrid grid = context->grid;
    // Changing the one entry is enough, because render() copies it into each cell of the column.
    grid.aligns[context->col] = align;
    return rendered(*context, grid, context->row, context->col);
}

OpResult tableDelete(const Doc& doc, int location)
{
    const auto context = tableContext(doc, location);
    if (!context)
        return OpResult::noop();
    // The empty paragraph keeps the table's containers, so a table in a quote or list item leaves
    // an empty line there to type in.
    const AttributedString empty = paragraph(
        AttributedString(), makeInfo(Leaf::Paragraph {}, context->grid.chain), std::nullopt);
    return OpResult::edit(
        Edit { context->range, empty, TextRange { context->range.location, 0 }, false });
}

// Cells follow one another row by row, so going forward from the last column leads to the first
// cell of the next row. At either end of the table there is no result.
std::optional<int> adjacentCell(const Doc& doc, int location, Direction direction)
{
    if (doc.length() == 0)
        return std::nullopt;
    const ParagraphEntry at = doc.para(location);
    const Leaf::Cell* cell = cellOf(at);
    if (!cell)
        return std::nullopt;
    const auto other = direction == Direction::Forward ? doc.next(at) : doc.prev(at);
    if (!inTable(other, cell->table))
        return std::nullopt;
    return other->content.location;
}

OpResult cellBelow(const Doc& doc, int location)
{
    const auto context = tableContext(doc, location);
    if (!context)
        return OpResult::noop();
    const TableGrid& grid = context->grid;
    // The document is left unchanged if a row follows. The grid offset is valid here only because
    // the table's paragraphs are laid out as render() would write them.
    if (context->row + 1 < int(grid.rows.size()))
        return OpResult::moveCaret(
            context->range.location + grid.offset(context->row + 1, context->col));
    TableGrid longer = grid;
    longer.rows.push_back(emptyRow(grid));
    return rendered(*context, longer, context->row + 1, context->col);
}

namespace {

bool isCodeOrRaw(const ParagraphEntry& para)
{
    return para.info->leaf().is<Leaf::Code>() || para.info->leaf().is<Leaf::Raw>();
}

// Up to four leading spaces, or the spaces before a tab and the tab.
int outdentWidth(QStringView content)
{
    int count = 0;
    for (const QChar ch : content.first(std::min<qsizetype>(4, content.size()))) {
        if (ch == u' ') {
            ++count;
        } else {
            if (ch == u'\t')
                ++count;
            break;
        }
    }
    return count;
}

} // namespace

OpResult indentCode(const Doc& doc, TextRange selection, Indentation indentation)
{
    const std::vector<ParagraphEntry> paras = doc.paragraphs(selection);
    const auto first = std::ranges::find_if(paras, isCodeOrRaw);
    if (first == paras.end())
        return OpResult::noop();
    const auto last = std::ranges::find_if(paras.rbegin(), paras.rend(), isCodeOrRaw);
    const int start = first->range.location;
    const TextRange range { start, last->range.end() - start };

    AttributedString rebuilt;
    int shift = 0;
    // last is a reverse iterator, so last.base() is one past the last code or raw paragraph. Other
    // paragraphs in between are copied as they are, since the edit replaces the whole stretch.
    for (auto p = first; p != last.base(); ++p) {
        if (!isCodeOrRaw(*p)) {
            rebuilt.append(doc.text().attributedSubstring(p->range));
            continue;
        }
        AttributedString text = doc.text().attributedSubstring(p->content);
        int lineShift = 0;
        if (indentation == Indentation::Indent) {
            // The spaces carry the line's block attribute, so they belong to the same block as the
            // text they precede.
            text.insert(AttributedString(QStringLiteral("    "),
                            { { kBlockAttribute, AttributeValue(p->info) } }),
                0);
            lineShift = 4;
        } else {
            const int width
                = outdentWidth(doc.string().mid(p->content.location, p->content.length));
            text.deleteCharacters(TextRange { 0, width });
            // The caret moves back only over removed characters before it. With content at 20, the
            // caret at 22 and width 4, the shift is -2 and the caret stops at the line start.
            lineShift = -std::min(width, std::max(0, selection.location - p->content.location));
        }
        if (p->range.contains(selection.location))
            shift = lineShift;
        rebuilt.append(paragraph(text, p->info, doc.templateOf(*p)));
    }
    // A selection grows to cover all rebuilt lines except the final break; a bare caret only
    // follows its own line.
    const TextRange after = selection.length > 0
        ? TextRange { start, std::max(0, rebuilt.length() - 1) }
        : TextRange { selection.location + shift, 0 };
    return OpResult::edit(Edit { range, std::move(rebuilt), after, false });
}

} // namespace wendroft::EditorOps
