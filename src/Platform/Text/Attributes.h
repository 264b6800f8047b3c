#pragma once

#include "Platform/Text/AttributeValue.h"

#include <QList>
#include <QSharedData>
#include <QString>

#include <algorithm>
#include <new>
#include <utility>

namespace wendroft {

// One entry of an Attributes map. Its key points at the one copy of the name shared by every map,
// so equal names are equal pointers.
struct AttributeSlot
{
    const QString* key = nullptr;
    AttributeValue value;
    friend bool operator==(const AttributeSlot& a, const AttributeSlot& b)
    {
        return a.key == b.key && a.value == b.value;
    }
};

} // namespace wendroft

Q_DECLARE_TYPEINFO(wendroft::AttributeSlot, Q_RELOCATABLE_TYPE);

namespace wendroft {

// The attributes of one run, keyed by attribute name ("md.block", "md.origin", ...), in key order.
// A run holds a handful of keys and every run of a document holds a map, so the entries sit in one
// shared, sorted array: a copy shares it, the first write copies it in one allocation of just the
// room it needs. An entry names its key by a pointer to the one copy of that name every map
// shares, which keeps it at the value's size plus a pointer.
//
// A map may also read some of its entries from a layer it shares with other maps (see layered()):
// the runs of one paragraph keep the paragraph's keys once, and each run's own array, holding only
// its look, is shared by every run of that look. Reading sees one map; the first write copies the
// layer's entries into the map's own array.
class Attributes
{
    using Slot = AttributeSlot;

public:
    using Entry = std::pair<QString, AttributeValue>;

    // Reads like a map's iterator: key() and value(), and * gives the value.
    template <typename It, typename Value> class Iterator
    {
    public:
        Iterator() = default;
        explicit Iterator(It it)
            : m_it(it)
        { }
        const QString& key() const { return *m_it->key; }
        Value& value() const { return m_it->value; }
        Value& operator*() const { return m_it->value; }
        Value* operator->() const { return &m_it->value; }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        Iterator operator++(int) { return Iterator(m_it++); }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_it == b.m_it; }
        It base() const { return m_it; }

    private:
        It m_it {};
    };
    using iterator = Iterator<QList<Slot>::iterator, AttributeValue>;

    // Walks the map's own entries and its layer's together, in key order.
    class const_iterator
    {
    public:
        const_iterator() = default;
        const_iterator(const Slot* own, const Slot* ownEnd, const Slot* layer, const Slot* layerEnd)
            : m_own(own)
            , m_ownEnd(ownEnd)
            , m_layer(layer)
            , m_layerEnd(layerEnd)
        {
            pick();
        }
        const QString& key() const { return *m_at->key; }
        const AttributeValue& value() const { return m_at->value; }
        const AttributeValue& operator*() const { return m_at->value; }
        const AttributeValue* operator->() const { return &m_at->value; }
        const Slot& slot() const { return *m_at; }
        const_iterator& operator++()
        {
            if (m_at == m_own)
                ++m_own;
            else
                ++m_layer;
            pick();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_own == b.m_own && a.m_layer == b.m_layer;
        }

    private:
        // Key order, told by the first character where that differs.
        static bool isBefore(const QString& a, const QString& b)
        {
            if (!a.isEmpty() && !b.isEmpty() && a.front() != b.front())
                return a.front() < b.front();
            return a < b;
        }
        void pick()
        {
            m_at = m_layer == m_layerEnd
                    || (m_own != m_ownEnd && isBefore(*m_own->key, *m_layer->key))
                ? m_own
                : m_layer;
        }
        const Slot* m_own = nullptr;
        const Slot* m_ownEnd = nullptr;
        const Slot* m_layer = nullptr;
        const Slot* m_layerEnd = nullptr;
        const Slot* m_at = nullptr;
    };

    Attributes() = default;
    Attributes(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            insert(entry.first, entry.second);
    }

    // A map holding every entry of this one in a layer, for layered().
    Attributes asLayer() const;
    // The entries of layer (made by asLayer) and of own together, sharing both: the keys of the
    // two must differ.
    static Attributes layered(const Attributes& layer, const Attributes& own);
    // Adds an entry whose key comes after every key held, as from another map's walk in order.
    void appendInOrder(const AttributeSlot& slot);
    // The entries this map reads from a layer, as a map made by asLayer; empty when it has none.
    Attributes layer() const
    {
        Attributes layer;
        layer.m_layer = m_layer;
        return layer;
    }

    bool hasLayer() const { return bool(m_layer); }
    // The entries this map holds apart from its layer, as a map sharing them.
    Attributes ownEntries() const
    {
        Attributes own;
        own.m_entries = m_entries;
        return own;
    }
    // Tells own entries apart while they are held: maps sharing them give the same address.
    const void* ownIdentity() const { return m_entries.constData(); }

    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    qsizetype size() const { return m_entries.size() + (m_layer ? m_layer->size() : 0); }
    qsizetype count() const { return size(); }

    bool contains(const QString& key) const { return slotOf(key) != nullptr; }
    AttributeValue value(const QString& key, const AttributeValue& fallback = {}) const;
    // The value held for key, in place; nullptr when there is none. Unlike constFind, it reads
    // only the entries up to the key's, not where the other keys stand.
    const AttributeValue* held(const QString& key) const
    {
        const Slot* slot = slotOf(key);
        return slot ? &slot->value : nullptr;
    }
    QList<QString> keys() const;

    // Replaces the value of an existing key.
    iterator insert(const QString& key, const AttributeValue& value);
    // Takes every entry of other, replacing values of keys held already.
    void insert(const Attributes& other);
    qsizetype remove(const QString& key);
    AttributeValue take(const QString& key);
    AttributeValue& operator[](const QString& key);
    AttributeValue operator[](const QString& key) const { return value(key); }
    iterator erase(const_iterator position);
    void clear()
    {
        m_entries.clear();
        m_layer.reset();
    }
    // Room for size entries, so that a map about to take several keys is allocated once.
    void reserve(qsizetype size);
    // Gives back the room no entry uses: for a map that is about to be stored in many runs.
    void squeeze();

    const_iterator constFind(const QString& key) const;
    const_iterator find(const QString& key) const { return constFind(key); }
    iterator find(const QString& key);

    const_iterator cbegin() const
    {
        const Slot* own = m_entries.constData();
        const Slot* layer = m_layer ? m_layer->begin() : nullptr;
        return const_iterator(
            own, own + m_entries.size(), layer, layer + (m_layer ? m_layer->size() : 0));
    }
    const_iterator cend() const
    {
        const Slot* ownEnd = m_entries.constData() + m_entries.size();
        const Slot* layerEnd = m_layer ? m_layer->end() : nullptr;
        return const_iterator(ownEnd, ownEnd, layerEnd, layerEnd);
    }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    iterator begin()
    {
        flatten();
        return iterator(m_entries.begin());
    }
    iterator end()
    {
        flatten();
        return iterator(m_entries.end());
    }

    bool isSharedWith(const Attributes& other) const
    {
        return m_entries.isSharedWith(other.m_entries) && m_layer == other.m_layer;
    }

    // Maps sharing their entries are equal without a look at them.
    friend bool operator==(const Attributes& a, const Attributes& b)
    {
        if (a.m_layer == b.m_layer)
            return a.m_entries == b.m_entries;
        return a.hasEntriesOf(b);
    }

private:
    // Entries shared by many maps, stored right after the count in one allocation: a document
    // holds one per paragraph.
    class Layer : public QSharedData
    {
    public:
        static Layer* make(const_iterator from, const_iterator to, qsizetype size);
        ~Layer();
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;
        static void operator delete(void* layer) { ::operator delete(layer); }
        qsizetype size() const { return m_size; }
        const Slot* begin() const { return std::launder(reinterpret_cast<const Slot*>(this + 1)); }
        const Slot* end() const { return begin() + m_size; }

    private:
        explicit Layer(qsizetype size)
            : m_size(size)
        { }
        qsizetype m_size;
    };

    // Whether a held name is key. Names are held once, so a key given as the same characters
    // is told without comparing them, and most other names differ in their first letter.
    static bool isKey(const QString& name, const QString& key)
    {
        if (name.size() != key.size())
            return false;
        if (name.constData() == key.constData() || key.isEmpty())
            return true;
        return name.front() == key.front() && name == key;
    }
    const Slot* slotOf(const QString& key) const
    {
        for (const Slot& entry : m_entries) {
            if (isKey(*entry.key, key))
                return &entry;
        }
        if (m_layer) {
            for (const Slot& entry : *m_layer) {
                if (isKey(*entry.key, key))
                    return &entry;
            }
        }
        return nullptr;
    }
    qsizetype indexOf(const QString& key) const
    {
        for (qsizetype i = 0, n = m_entries.size(); i < n; ++i) {
            if (isKey(*m_entries.at(i).key, key))
                return i;
        }
        return -1;
    }
    qsizetype lowerBound(const QString& key) const;
    // The same entries as other, walked in order: for maps that keep them apart differently.
    bool hasEntriesOf(const Attributes& other) const;
    // Copies the layer's entries into the map's own array, before a write.
    void flatten();
    // Makes the entries writable with room for one more, copying them when they are shared.
    void makeRoomForOne();

    QList<Slot> m_entries;
    QExplicitlySharedDataPointer<const Layer> m_layer;
};

} // namespace wendroft

Q_DECLARE_TYPEINFO(wendroft::Attributes, Q_RELOCATABLE_TYPE);
