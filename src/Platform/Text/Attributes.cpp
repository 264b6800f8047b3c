/*
 * Keeps attribute maps as sorted arrays of slots whose keys point into one process-wide table of
 * names, so held keys can be compared by address. A map may also read from a shared, immutable
 * layer; lookups and walks see both parts, while the editing methods mostly call flatten first and
 * then work on the map's own array alone. New entries get their name from KeyNames and go in at
 * the place lowerBound gives. That order is what lets comparison, merging and iteration go through
 * two lists side by side.
 */
#include "Platform/Text/Attributes.h"

#include <QHash>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace wendroft {

namespace {

// Every key name a map ever held, each once and never freed: the names are the program's own
// vocabulary, a few dozen. Any thread may look a name up; the first ones are found without a
// lock, by a walk that mostly compares lengths.
class KeyNames
{
public:
    // Never destroyed: maps held by static objects may still read their names at exit.
    static KeyNames& shared()
    {
        static KeyNames* const names = new KeyNames;
        return *names;
    }

    const QString* find(const QString& key)
    {
        // Pairs with the release store below: a reader that sees a count also sees the names
        // stored before it, so the entries themselves can be loaded relaxed.
        const int count = m_count.load(std::memory_order_acquire);
        for (int i = 0; i < count; ++i) {
            const QString* name = m_names[std::size_t(i)].load(std::memory_order_relaxed);
            if (name->size() == key.size()
                && (name->constData() == key.constData() || *name == key))
                return name;
        }
        const std::lock_guard lock(m_mutex);
        // Another thread may have added the name since the walk above, or it may be one the full
        // array had no room for, so it is looked up again under the lock.
        if (const auto found = m_byName.constFind(key); found != m_byName.cend())
            return *found;
        // Each name has its own allocation, so its address stays the same when the vector grows.
        const QString* name = m_owned.emplace_back(std::make_unique<const QString>(key)).get();
        m_byName.insert(key, name);
        const int added = m_count.load(std::memory_order_relaxed);
        // Names past the array's 256 places live in the hash alone and are found under the lock.
        if (std::size_t(added) < m_names.size()) {
            m_names[std::size_t(added)].store(name, std::memory_order_relaxed);
            m_count.store(added + 1, std::memory_order_release);
        }
        return name;
    }

private:
    // Read without the lock: written under it, each entry before the count that publishes it.
    std::array<std::atomic<const QString*>, 256> m_names {};
    std::atomic<int> m_count { 0 };
    std::mutex m_mutex;
    QHash<QString, const QString*> m_byName; // guarded by m_mutex
    std::vector<std::unique_ptr<const QString>> m_owned; // guarded by m_mutex
};

} // namespace

// Allocates the header and its slots as one block and copies the entries in behind the header. The
// size must be the number of entries between from and to, as the destructor destroys that many.
Attributes::Layer* Attributes::Layer::make(const_iterator from, const_iterator to, qsizetype size)
{
    // The slots start right after the header, so its size must be a multiple of their alignment.
    static_assert(sizeof(Layer) % alignof(Slot) == 0);
    void* memory = ::operator new(sizeof(Layer) + std::size_t(size) * sizeof(Slot));
    auto* layer = new (memory) Layer(size);
    auto* slot = reinterpret_cast<Slot*>(layer + 1);
    for (; from != to; ++from)
        new (slot++) Slot(from.slot());
    return layer;
}

Attributes::Layer::~Layer()
{
    // The slots lie outside the object proper, so no member destructor would release their values.
    std::destroy_n(reinterpret_cast<Slot*>(this + 1), m_size);
}

Attributes Attributes::asLayer() const
{
    // Without own entries the map is either empty or already just a layer, and can be shared as it
    // is.
    if (m_entries.isEmpty())
        return *this;
    Attributes layer;
    layer.m_layer.reset(Layer::make(cbegin(), cend(), size()));
    return layer;
}

Attributes Attributes::layered(const Attributes& layer, const Attributes& own)
{
    Q_ASSERT(layer.m_entries.isEmpty());
    Attributes map = own;
    // A map has room for one layer, so entries that own reads from a layer move into its array
    // first. Keys must differ because size() simply adds the two counts.
    map.flatten();
    map.m_layer = layer.m_layer;
    return map;
}

AttributeValue Attributes::value(const QString& key, const AttributeValue& fallback) const
{
    const Slot* slot = slotOf(key);
    return slot ? slot->value : fallback;
}

QList<QString> Attributes::keys() const
{
    QList<QString> keys;
    keys.reserve(size());
    for (auto it = cbegin(); it != cend(); ++it)
        keys.append(it.key());
    return keys;
}

bool Attributes::hasEntriesOf(const Attributes& other) const
{
    if (size() != other.size())
        return false;
    // Both walks go in key order, so equal maps match step by step however they are split: a and b
    // held as own entries equal a held as own and b in a layer.
    for (auto mine = cbegin(), theirs = other.cbegin(); mine != cend(); ++mine, ++theirs) {
        if (!(mine.slot() == theirs.slot()))
            return false;
    }
    return true;
}

void Attributes::flatten()
{
    if (!m_layer)
        return;
    QList<Slot> merged;
    merged.reserve(size());
    // The walk reads the old array and the layer, so both are replaced after it ends.
    for (auto it = cbegin(); it != cend(); ++it)
        merged.append(it.slot());
    m_entries = std::move(merged);
    m_layer.reset();
}

Attributes::const_iterator Attributes::constFind(const QString& key) const
{
    const Slot* found = slotOf(key);
    if (!found)
        return cend();
    const Slot* own = m_entries.constData();
    const Slot* ownEnd = own + m_entries.size();
    const Slot* layer = m_layer ? m_layer->begin() : nullptr;
    const Slot* layerEnd = m_layer ? m_layer->end() : nullptr;
    // The found entry is the first of its list not before the key; in the other list, the first
    // entry after it.
    if (!m_layer)
        return const_iterator(found, ownEnd, nullptr, nullptr);
    // The address tells which list holds the entry; the other list is then moved past the key so
    // that the walk can go on from there. With own keys b, d and layer keys a, c, finding c moves
    // own to d, and the iterator gives c, then d.
    if (found >= own && found < ownEnd) {
        while (layer != layerEnd && *layer->key < key)
            ++layer;
        return const_iterator(found, ownEnd, layer, layerEnd);
    }
    while (own != ownEnd && *own->key < key)
        ++own;
    return const_iterator(own, ownEnd, found, layerEnd);
}

// Neither searches nor flattens: the caller must keep the order and use a map without a layer.
void Attributes::appendInOrder(const AttributeSlot& slot)
{
    Q_ASSERT(!m_layer && (m_entries.isEmpty() || *m_entries.last().key < *slot.key));
    m_entries.append(slot);
}

// Searches the own entries alone, so callers flatten first. Among keys a and c, b gives 1 and d
// gives 2, the size.
qsizetype Attributes::lowerBound(const QString& key) const
{
    const auto it = std::lower_bound(m_entries.cbegin(), m_entries.cend(), key,
        [](const Slot& entry, const QString& k) { return *entry.key < k; });
    return it - m_entries.cbegin();
}

void Attributes::reserve(qsizetype size)
{
    flatten();
    // A shared list keeps the room it was given; QList would then grow it by half on the first
    // write.
    if (m_entries.isDetached() && m_entries.capacity() >= size)
        return;
    QList<Slot> room;
    // A size below the present count must not cut the room short of the entries copied next.
    room.reserve(std::max(size, m_entries.size()));
    room.append(std::as_const(m_entries));
    m_entries.swap(room);
}

void Attributes::squeeze()
{
    if (m_layer)
        return;
    // A shared array is left alone: copying it would add an allocation while the other maps keep
    // the old one.
    if (m_entries.isDetached() && m_entries.capacity() > m_entries.size()) {
        QList<Slot> exact;
        exact.reserve(m_entries.size());
        exact.append(std::as_const(m_entries));
        m_entries.swap(exact);
    }
}

void Attributes::makeRoomForOne()
{
    if (!m_entries.isDetached() || m_entries.size() == m_entries.capacity())
        reserve(m_entries.size() + 1);
}

Attributes::iterator Attributes::insert(const QString& key, const AttributeValue& value)
{
    flatten();
    const qsizetype at = lowerBound(key);
    if (at < m_entries.size() && *m_entries.at(at).key == key) {
        // An existing entry keeps its place and name pointer; just the value changes.
        m_entries[at].value = value;
    } else {
        makeRoomForOne();
        m_entries.insert(at, Slot { KeyNames::shared().find(key), value });
    }
    return iterator(m_entries.begin() + at);
}

void Attributes::insert(const Attributes& other)
{
    // Returning early on equal content keeps the arrays shared and covers a map inserted into
    // itself.
    if (other.isEmpty() || (other.m_layer == m_layer && other.m_entries == m_entries))
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    flatten();
    // Counting the common keys first gives the exact room: 3 entries and 4 more with 2 in common
    // need 5.
    qsizetype common = 0;
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        common += contains(it.key()) ? 1 : 0;
    QList<Slot> merged;
    merged.reserve(m_entries.size() + other.size() - common);
    auto mine = m_entries.cbegin();
    auto theirs = other.cbegin();
    while (mine != m_entries.cend() || theirs != other.cend()) {
        // On equal keys this is false, so other's entry wins and the map's own is skipped below.
        // Merging a, c with b, c takes a from mine, then b and c from theirs.
        const bool mineFirst
            = theirs == other.cend() || (mine != m_entries.cend() && *mine->key < theirs.key());
        if (mineFirst) {
            merged.append(*mine++);
            continue;
        }
        if (mine != m_entries.cend() && mine->key == theirs.slot().key)
            ++mine;
        merged.append(theirs.slot());
        ++theirs;
    }
    m_entries = std::move(merged);
}

qsizetype Attributes::remove(const QString& key)
{
    flatten();
    const qsizetype at = indexOf(key);
    if (at < 0)
        return 0;
    m_entries.remove(at);
    return 1;
}

AttributeValue Attributes::take(const QString& key)
{
    flatten();
    const qsizetype at = indexOf(key);
    if (at < 0)
        return {};
    return m_entries.takeAt(at).value;
}

AttributeValue& Attributes::operator[](const QString& key)
{
    flatten();
    const qsizetype at = lowerBound(key);
    // A missing key is added with a default value, so this also grows the map. The reference
    // returned points into the array and may not outlive the next change to it.
    if (at >= m_entries.size() || *m_entries.at(at).key != key) {
        makeRoomForOne();
        m_entries.insert(at, Slot { KeyNames::shared().find(key), AttributeValue() });
    }
    return m_entries[at].value;
}

Attributes::iterator Attributes::erase(const_iterator position)
{
    // Read before flatten, which may replace the array or release the layer that position points
    // into. The name itself is never freed, so its address still finds the entry afterwards.
    const QString* key = position.slot().key;
    flatten();
    qsizetype at = 0;
    // The search has no bound: position must stand on an entry of this map, not at its end.
    while (m_entries.at(at).key != key)
        ++at;
    m_entries.remove(at);
    return iterator(m_entries.begin() + at);
}

Attributes::iterator Attributes::find(const QString& key)
{
    // A mutable iterator walks a single array, so the layer's entries must be in it first, even
    // when the key turns out to be absent.
    flatten();
    const qsizetype at = indexOf(key);
    return at >= 0 ? iterator(m_entries.begin() + at) : end();
}

} // namespace wendroft
