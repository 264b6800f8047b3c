/*
 * Finds the run of neighbouring paragraphs that belong to one table by comparing the table pointer
 * in their styles, walking both ways from the paragraph asked about. The run is cached by
 * paragraph index, so forget() has to come between an edit and the next question. Row starts are
 * found from heights and tops alone, without styles or the cache.
 */
#include "Platform/Text/TableParagraphs.h"

#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextTableBlock.h"

namespace wendroft {

TableParagraphs::TableParagraphs(
    const ParagraphList& paragraphs, const QPointer<TextStorage>& storage)
    : m_paragraphs(paragraphs)
    , m_storage(storage)
{ }

void TableParagraphs::forget()
{
    m_knownTable.reset();
}

const TextTable* TableParagraphs::tableOf(int paragraph) const
{
    const auto style = ParagraphLayouter::styleAt(m_storage->text(), m_paragraphs.start(paragraph));
    if (!style || !style->textBlock)
        return nullptr;
    return style->textBlock->table().get();
}

std::pair<int, int> TableParagraphs::unitOf(int paragraph) const
{
    return tableUnit(paragraph).value_or(std::pair(paragraph, paragraph));
}

std::optional<std::pair<int, int>> TableParagraphs::tableUnit(int paragraph) const
{
    const TextTable* table = tableOf(paragraph);
    if (!table)
        return std::nullopt;
    // A hit still reads this paragraph's style, but spares the walk over the rest of the table.
    if (m_knownTable && m_knownTable->table == table && m_knownTable->first <= paragraph
        && paragraph <= m_knownTable->last)
        return std::pair(m_knownTable->first, m_knownTable->last);
    int first = paragraph;
    int last = paragraph;
    while (first > 0 && tableOf(first - 1) == table)
        --first;
    while (last + 1 < m_paragraphs.count() && tableOf(last + 1) == table)
        ++last;
    m_knownTable = KnownTable { table, first, last };
    return std::pair(first, last);
}

// The leading cells of a row share its top: the first paragraph whose top is the row's, found
// by halving rather than by stepping back over a wide table's cells.
int TableParagraphs::rowStart(int paragraph) const
{
    // Only a row's last paragraph has a height, so one just before means this paragraph opens a
    // row.
    if (paragraph == 0 || m_paragraphs.height(paragraph - 1) != 0)
        return paragraph;
    const qreal top = m_paragraphs.top(paragraph);
    int low = 0;
    int high = paragraph - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // With tops 0, 20, 20, 20 and paragraph 3, the search ends at 1. Paragraph - 1 shares the
        // top, so a match exists.
        if (m_paragraphs.top(middle) < top)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace wendroft
