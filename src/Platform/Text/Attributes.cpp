#include "Platform/Text/Attributes.h"

namespace wendroft {

AttributeValue Attributes::value(const QString& key, const AttributeValue& fallback) const
{
    const qsizetype at = indexOf(key);
    return at >= 0 ? m_entries.at(at).second : fallback;
}

QList<QString> Attributes::keys() const
{
    QList<QString> keys;
    keys.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        keys.append(entry.first);
    return keys;
}

qsizetype Attributes::lowerBound(const QString& key) const
{
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
        [](const Entry& entry, const QString& k) { return entry.first < k; });
    return it - m_entries.cbegin();
}

Attributes::iterator Attributes::insert(const QString& key, const AttributeValue& value)
{
    const qsizetype at = lowerBound(key);
    if (at < m_entries.size() && m_entries.at(at).first == key)
        m_entries[at].second = value;
    else
        m_entries.insert(at, Entry { key, value });
    return iterator(m_entries.begin() + at);
}

void Attributes::insert(const Attributes& other)
{
    if (other.isEmpty() || other.m_entries == m_entries)
        return;
    if (isEmpty()) {
        m_entries = other.m_entries;
        return;
    }
    QList<Entry> merged;
    merged.reserve(m_entries.size() + other.m_entries.size());
    auto mine = m_entries.cbegin();
    auto theirs = other.m_entries.cbegin();
    while (mine != m_entries.cend() || theirs != other.m_entries.cend()) {
        const bool mineFirst = theirs == other.m_entries.cend()
            || (mine != m_entries.cend() && mine->first < theirs->first);
        if (mineFirst) {
            merged.append(*mine++);
            continue;
        }
        if (mine != m_entries.cend() && mine->first == theirs->first)
            ++mine;
        merged.append(*theirs++);
    }
    m_entries = std::move(merged);
}

qsizetype Attributes::remove(const QString& key)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return 0;
    m_entries.remove(at);
    return 1;
}

AttributeValue Attributes::take(const QString& key)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return {};
    return m_entries.takeAt(at).second;
}

AttributeValue& Attributes::operator[](const QString& key)
{
    const qsizetype at = lowerBound(key);
    if (at >= m_entries.size() || m_entries.at(at).first != key)
        m_entries.insert(at, Entry { key, AttributeValue() });
    return m_entries[at].second;
}

Attributes::iterator Attributes::erase(const_iterator position)
{
    const qsizetype at = position.base() - m_entries.cbegin();
    m_entries.remove(at);
    return iterator(m_entries.begin() + at);
}

Attributes::iterator Attributes::find(const QString& key)
{
    const qsizetype at = indexOf(key);
    return at >= 0 ? iterator(m_entries.begin() + at) : end();
}

} // namespace wendroft
