/*
 * Holds the entries in a plain list searched by table pointer, with weak keys that keep no table
 * alive.
 */
#include "Platform/Text/TableScrolls.h"

#include <algorithm>

namespace wendroft {

TableScrolls::Entry TableScrolls::entry(const TextTable* table) const
{
    for (const auto& [key, entry] : m_entries) {
        if (key.lock().get() == table)
            return entry;
    }
    // An unknown table reads as unscrolled, with width 0 and no grid.
    return {};
}

void TableScrolls::set(const std::shared_ptr<const TextTable>& table, Entry entry)
{
    // Drops this table's old entry, leaving one per table, and sweeps out those whose table is
    // gone.
    std::erase_if(m_entries, [&](const auto& item) {
        const auto key = item.first.lock();
        return !key || key == table;
    });
    m_entries.emplace_back(table, entry);
}

void TableScrolls::dropGrid(const TextTable* table)
{
    for (auto& [key, entry] : m_entries) {
        if (key.lock().get() == table)
            entry.grid.reset();
    }
}

} // namespace wendroft
