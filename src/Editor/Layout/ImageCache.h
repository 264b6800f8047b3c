#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <memory>

namespace wendroft {

using SharedImage = std::shared_ptr<const QImage>;

// Decoded images by key, bounded by a total cost and a count; the least recently used entry goes
// first. Holders of an image keep it alive after its eviction. Main thread only.
class ImageCache
{
public:
    ImageCache(qint64 costLimit, int countLimit);

    // Marks the entry as just used.
    SharedImage value(const QString& key);
    void insert(const QString& key, SharedImage image, qint64 cost);
    bool contains(const QString& key) const { return m_entries.contains(key); }
    qint64 totalCost() const { return m_totalCost; }
    int count() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QString key;
        SharedImage image;
        qint64 cost = 0;
    };
    using Order = std::list<Entry>; // most recently used first

    void remove(Order::iterator entry);
    void evictBeyondLimits();

    qint64 m_costLimit;
    int m_countLimit;
    qint64 m_totalCost = 0;
    Order m_order;
    QHash<QString, Order::iterator> m_entries;
};

} // namespace wendroft
