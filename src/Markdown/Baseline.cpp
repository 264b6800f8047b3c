#include "Markdown/Baseline.h"

namespace wendroft {

const Baseline::Block* Baseline::find(const BlockOrigin* origin) const
{
    const auto entry = m_entries.find(origin);
    return entry == m_entries.end() ? nullptr : &entry->second.block;
}

void Baseline::insert(std::shared_ptr<const BlockOrigin> origin, Block block)
{
    const BlockOrigin* key = origin.get();
    m_entries.try_emplace(key, Entry { std::move(origin), std::move(block) });
}

} // namespace wendroft
