/*
 * Works out how a block's text looks and how its paragraph is laid out. An appearance (font,
 * weight, colour, strikethrough, line height) is built from the leaf kind and its container chain,
 * and paragraphStyle takes such an appearance for its line height, then adds leading, padding,
 * margins, diagram previews and indents. Results are shared rather than rebuilt: ordinary styles
 * through m_paragraphStyles, cell styles through the entries in m_tables, which also keep each
 * cell's text block. Both kinds are written in the one draft, m_styleDraft, which must be given up
 * once something else holds it.
 */
#include "Editor/Theme/BlockStyler.h"

#include "Appearance/Palette.h"
#include "Editor/Theme/BlockGeometry.h"
#include "Editor/Theme/EditorTheme.h"

#include <algorithm>
#include <utility>

namespace wendroft {

namespace {

constexpr qreal kBoxPadding = 12; // callouts and code blocks, not scaled
constexpr qreal kCodeSize = 14;
constexpr qreal kRawSize = 13.5;
constexpr qreal kCodeIndent = 16;
constexpr qreal kCollapsedLineHeight = 0.01;
constexpr qreal kPreviewGap = 16; // between an open diagram's source and its preview
constexpr qreal kPreviewFoot = 4;

bool isCodeOrRaw(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

// Box padding above the paragraph: one per callout opening here, one for the first line of a
// code or raw block.
qreal topPadding(const BlockInfo& info, const BlockInfo* prev)
{
    qreal padding = 0;
    for (const qsizetype i : BlockGeometry::startingContainers(info, prev)) {
        if (info.chain()[i].kind.isCallout())
            padding += kBoxPadding;
    }
    // With no previous block the line counts as the first of its group. Later lines of the same
    // group get nothing here, so the box is padded once and not between its lines.
    if (isCodeOrRaw(info.leaf()) && !(prev && BlockGeometry::sameLeafGroup(info, *prev)))
        padding += kBoxPadding;
    return padding;
}

TextAlignment alignment(ColumnAlign align)
{
    switch (align) {
    case ColumnAlign::Center:
        return TextAlignment::Center;
    case ColumnAlign::Right:
        return TextAlignment::Right;
    case ColumnAlign::None:
    case ColumnAlign::Left:
        break;
    }
    return TextAlignment::Left;
}

} // namespace

BlockStyler::Appearance BlockStyler::baseAppearance(const BlockInfo& info, const EditorTheme& theme)
{
    const QList<Container>& chain = info.chain();
    if (const auto* cell = info.leaf().as<Leaf::Cell>()) {
        // One slot for header cells and one for all other rows, each remembering only the last
        // chain and body size it was made for. Cells of one table share these, so a run of them
        // reuses the result; a different chain or size replaces it.
        std::optional<CellAppearance>& known = m_cellAppearances[cell->row == 0 ? 0 : 1];
        if (!known || known->bodySize != theme.bodySize || known->chain != chain)
            known = CellAppearance { chain, theme.bodySize, madeAppearance(info, theme) };
        return known->appearance;
    }
    return madeAppearance(info, theme);
}

BlockStyler::Appearance BlockStyler::madeAppearance(const BlockInfo& info, const EditorTheme& theme)
{
    const QList<Container>& chain = info.chain();
    const auto has = [&](auto test) { return std::any_of(chain.begin(), chain.end(), test); };
    AttributeValue containerColor = Palette::textPrimary();
    // A callout anywhere in the chain cancels the dimming, so a quote inside a callout keeps the
    // primary colour.
    if (has([](const Container& c) { return c.kind.isQuote(); })
        && !has([](const Container& c) { return c.kind.isCallout(); }))
        containerColor = Palette::textSecondary();
    bool struck = false;
    // Only the innermost item counts: an unchecked item nested in a checked one is neither dimmed
    // nor struck. A checked one overrides the quote colour chosen above.
    if (const auto item = info.innermostItem(); item && item->container.kind.item()->isChecked()) {
        containerColor = Palette::textTertiary();
        struck = true;
    }
    // Sizes are given for a body size of 16. At 20 the scale is 1.25, so code becomes 17.5 and raw
    // text 16.875.
    const qreal s = theme.bodySize / 16;
    const Leaf& leaf = info.leaf();
    // Headings, code and raw text return before containerColor and struck are used, so a heading
    // in a quote or a checked item keeps its own colour and is not struck through.
    if (const auto* heading = leaf.as<Leaf::Heading>()) {
        const QFont::Weight weight = heading->level <= 3 ? QFont::Bold : QFont::DemiBold;
        return fontAppearance(theme.headingSize(heading->level), weight, Pitch::Proportional,
            heading->level == 6 ? Palette::textSecondary() : Palette::textPrimary());
    }
    if (leaf.is<Leaf::Code>())
        return fontAppearance(kCodeSize * s, QFont::Normal, Pitch::Fixed, Palette::textPrimary());
    if (leaf.is<Leaf::Raw>())
        return fontAppearance(kRawSize * s, QFont::Normal, Pitch::Fixed, Palette::textSecondary());
    const auto* cell = leaf.as<Leaf::Cell>();
    const QFont::Weight weight = cell && cell->row == 0 ? QFont::DemiBold : QFont::Normal;
    Appearance body = fontAppearance(theme.bodySize, weight, Pitch::Proportional, containerColor);
    body.strikethrough = struck;
    return body;
}

BlockStyler::Appearance BlockStyler::fontAppearance(
    qreal size, QFont::Weight weight, Pitch pitch, const AttributeValue& color)
{
    const MadeFont& made = madeFont(size, weight, pitch);
    return { made.font, weight, color, false, made.lineHeight };
}

ParagraphStylePtr BlockStyler::paragraphStyle(const BlockInfo& info, const Appearance& base,
    const BlockInfo* prev, const BlockInfo* next, const EditorTheme& theme,
    const DiagramPlan* diagram, bool isLastDiagramLine)
{
    // Written into a draft that is kept until it is a style not seen before: most paragraphs
    // share one already made, and finding it takes no allocation.
    if (!m_styleDraft)
        m_styleDraft = std::make_shared<ParagraphStyle>();
    // The draft may still carry the fields of an earlier style that turned out to be known
    // already, so every field goes back to its default first.
    ParagraphStyle* const style = m_styleDraft.get();
    *style = ParagraphStyle();
    // Half of the leading goes between lines and half into the line height. That second half
    // already separates text from box edge, so it is taken off the padding: with a leading of 8
    // and a top padding of 12, 8 is added to the margin. The margin itself is never reduced.
    const qreal g = theme.leading(info.leaf());
    style->lineSpacing = g / 2;
    style->minimumLineHeight = base.lineHeight + g / 2;
    const qreal top = topPadding(info, prev);
    const qreal margin = BlockGeometry::marginBefore(info, prev, theme);
    const qreal bottom = BlockGeometry::bottomPadding(info, next);
    style->paragraphSpacingBefore = margin + (top > 0 ? std::max(0.0, top - g / 2) : 0);
    style->paragraphSpacing = std::max(0.0, bottom - g / 2);
    if (diagram) {
        const DiagramMark& mark = *diagram->mark;
        // A collapsed source line is squeezed to almost nothing by equal minimum and maximum
        // heights. It carries no leading, so margin and padding are set again without the g / 2
        // deduction.
        if (mark.collapsed()) {
            style->lineSpacing = 0;
            style->minimumLineHeight = kCollapsedLineHeight;
            style->maximumLineHeight = kCollapsedLineHeight;
            style->paragraphSpacingBefore = margin + top;
            style->paragraphSpacing = std::max(0.0, bottom);
        }
        // The room for the preview hangs below the last source line only, so it is reserved once.
        // A preview of 200 adds 200 when collapsed and 16 + 200 + 4 = 220 when the source is open.
        const qreal preview = mark.previewHeight();
        if (isLastDiagramLine && preview > 0)
            style->paragraphSpacing
                += mark.collapsed() ? preview : kPreviewGap + preview + kPreviewFoot;
    }
    const qreal indent
        = EditorTheme::containerIndent(info.chain()) + (isCodeOrRaw(info.leaf()) ? kCodeIndent : 0);
    style->firstLineHeadIndent = indent;
    style->headIndent = indent;
    style->tailIndent = theme.tailIndent(info);
    style->alignment = TextAlignment::Natural;

    if (const auto* cell = info.leaf().as<Leaf::Cell>()) {
        CellEntry& entry = cellEntry(*cell, theme);
        style->alignment = alignment(cell->align);
        style->textBlock = entry.block;
        // Container indents do not apply inside a table.
        style->firstLineHeadIndent = 0;
        style->headIndent = 0;
        style->tailIndent = 0;
        // A cell's style holds its own text block, so it is kept in the cell's entry instead of
        // the shared set. If nothing changed, the old object is returned and the draft stays for
        // the next call; otherwise the draft moves into the entry.
        if (!entry.style || !(*entry.style == *style))
            entry.style = std::exchange(m_styleDraft, nullptr);
        return entry.style;
    }
    // Once added, the draft belongs to the set and must be released, or the next call would
    // overwrite a stored style. If an equal one was there, that one is returned and the draft is
    // reused.
    const auto [stored, added] = m_paragraphStyles.insert(m_styleDraft);
    if (added)
        m_styleDraft.reset();
    return *stored;
}

// One table per table id and one block per cell, made once: the layout manager knows a table by
// its object, so equal cells must keep theirs.
BlockStyler::CellEntry& BlockStyler::cellEntry(const Leaf::Cell& cell, const EditorTheme& theme)
{
    TableEntry& entry = m_tables[cell.table];
    if (!entry.table)
        entry.table = std::make_shared<TextTable>(cell.cols);
    // The column count is changed on the existing table, since replacing the object would part it
    // from the blocks already made for it.
    if (entry.table->numberOfColumns() != cell.cols)
        entry.table->setNumberOfColumns(cell.cols);
    // Negative positions are clamped to 0 to index the vectors. Growing them can move entries, so
    // a returned reference holds only until the next call.
    const auto row = std::size_t(std::max(0, cell.row));
    const auto column = std::size_t(std::max(0, cell.col));
    if (entry.rows.size() <= row)
        entry.rows.resize(row + 1);
    std::vector<CellEntry>& cells = entry.rows[row];
    if (cells.size() <= column)
        cells.resize(std::max(column + 1, std::size_t(std::max(0, cell.cols))));
    CellEntry& found = cells[column];
    if (!found.block)
        found.block = std::make_shared<const TextTableBlock>(
            entry.table, cell.row, cell.col, cellLook(cell.row == 0, cell.col == 0, theme));
    return found;
}

// The few looks of all cells, each made once: a large document holds tens of thousands of cells.
TextTableCellLookPtr BlockStyler::cellLook(
    bool firstRow, bool firstColumn, const EditorTheme& theme)
{
    // The index is 0 for inner cells, 1 for the first column, 2 for the first row and 3 for the
    // corner where they meet.
    TextTableCellLookPtr& corner = m_cornerLooks[(firstRow ? 2 : 0) + (firstColumn ? 1 : 0)];
    if (!corner)
        corner = madeCellLook(firstRow, firstColumn, theme);
    return corner;
}

TextTableCellLookPtr BlockStyler::madeCellLook(
    bool firstRow, bool firstColumn, const EditorTheme& theme)
{
    TextTableCellLook look;
    look.borderColor = Palette::divider();
    // Each cell draws its right and bottom edges; the first row and column add the outer ones.
    look.border = BoxEdges {
        .top = firstRow ? 1.0 : 0.0, .left = firstColumn ? 1.0 : 0.0, .bottom = 1, .right = 1
    };
    look.padding = BoxEdges { .top = 7, .left = 12, .bottom = 7, .right = 12 };
    if (firstRow) {
        look.backgroundColor = Palette::tableHeaderBackground();
        // Space above the table comes from its header cells, all with the same margin so that the
        // row stays level. It scales with the body size, unlike the cell padding: 17.5 at size 20.
        look.margin.top = 14 * theme.bodySize / 16;
    }
    look.verticalAlignment = VerticalAlignment::Middle;
    // An equal look made before is handed out again, so cells that look alike point to one object.
    const auto found = std::find_if(m_cellLooks.cbegin(), m_cellLooks.cend(),
        [&](const TextTableCellLookPtr& shared) { return *shared == look; });
    if (found != m_cellLooks.cend())
        return *found;
    return m_cellLooks.emplace_back(std::make_shared<const TextTableCellLook>(std::move(look)));
}

} // namespace wendroft
