#include "Markdown/Baseline.h"

#include <QHashFunctions>

#include <algorithm>

namespace wendroft {

namespace {

// Two hashes with independent seeds: renderings that differ never pass as equal in practice.
std::pair<std::size_t, std::size_t> digestOf(QStringView text)
{
    static constexpr std::size_t kSeeds[] = { 0x9e3779b97f4a7c15u, 0xc2b2ae3d27d4eb4fu };
    const std::size_t bytes = std::size_t(text.size()) * sizeof(QChar);
    return { qHashBits(text.data(), bytes, kSeeds[0]), qHashBits(text.data(), bytes, kSeeds[1]) };
}

// Byte for byte: code units, never canonical equivalence.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

} // namespace

Baseline::Rendering::Rendering(const QString& rendering, const QString& source)
    : m_length(rendering.size())
{
    if (!rendering.isEmpty() && sameText(rendering, source))
        m_source = source;
    else
        m_digest = digestOf(rendering);
}

bool Baseline::Rendering::matches(const QString& text) const
{
    if (text.size() != m_length)
        return false;
    if (!m_source.isNull())
        return sameText(text, m_source);
    return digestOf(text) == m_digest;
}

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
