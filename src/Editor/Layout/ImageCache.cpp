/*
 * Pairs a list in order of use with a hash of iterators into it, so both and the running total
 * must change together.
 */
#include "Editor/Layout/ImageCache.h"

namespace wendroft {

ImageCache::ImageCache(qint64 costLimit, int countLimit)
    : m_costLimit(costLimit)
    , m_countLimit(countLimit)
{ }

SharedImage ImageCache::value(const QString& key)
{
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;
    // Splicing moves the node without invalidating the iterator stored in the hash.
    m_order.splice(m_order.begin(), m_order, found.value());
    return found.value()->image;
}

void ImageCache::insert(const QString& key, SharedImage image, qint64 cost)
{
    if (const auto found = m_entries.find(key); found != m_entries.end())
        remove(found.value());
    m_order.push_front({ key, std::move(image), cost });
    m_entries.insert(key, m_order.begin());
    m_totalCost += cost;
    evictBeyondLimits();
}

void ImageCache::remove(Order::iterator entry)
{
    m_totalCost -= entry->cost;
    // The key lives in the node, so the hash entry goes before the node is erased.
    m_entries.remove(entry->key);
    m_order.erase(entry);
}

void ImageCache::evictBeyondLimits()
{
    // An image dearer than the whole limit evicts everything, itself included.
    while (!m_order.empty() && (m_totalCost > m_costLimit || count() > m_countLimit))
        remove(std::prev(m_order.end()));
}

} // namespace wendroft
