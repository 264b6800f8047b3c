#pragma once

#include "Platform/Text/TableLayouter.h"
#include "Platform/Text/TextTable.h"

#include <QtGlobal>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace wendroft {

// How far each table wider than its container is scrolled sideways, and how wide it is laid
// out, by the table's identity. A table gone from the text drops out. Main thread only.
class TableScrolls
{
public:
    struct Entry
    {
        qreal offset = 0; // from the table's left edge
        qreal width = 0; // of the whole table, as last laid out
        // Columns starting past it are estimated (see TableLayouter).
        qreal measuredWidth = std::numeric_limits<qreal>::infinity();
        // Its columns as last laid out, where cells left unmade are made; none once the table
        // changed since.
        std::shared_ptr<const TableLayouter::Grid> grid;
    };

    Entry entry(const TextTable* table) const;
    void set(const std::shared_ptr<const TextTable>& table, Entry entry);
    // The table changed: its unmade cells wait for it to be laid out again.
    void dropGrid(const TextTable* table);

private:
    std::vector<std::pair<std::weak_ptr<const TextTable>, Entry>> m_entries;
};

} // namespace wendroft
