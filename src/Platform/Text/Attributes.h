#pragma once

#include "Platform/Text/AttributeValue.h"

#include <QList>
#include <QString>

#include <algorithm>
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
    using const_iterator = Iterator<QList<Slot>::const_iterator, const AttributeValue>;
    using iterator = Iterator<QList<Slot>::iterator, AttributeValue>;

    Attributes() = default;
    Attributes(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            insert(entry.first, entry.second);
    }

    bool isEmpty() const { return m_entries.isEmpty(); }
    bool empty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }
    qsizetype count() const { return m_entries.size(); }

    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    AttributeValue value(const QString& key, const AttributeValue& fallback = {}) const;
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
    void clear() { m_entries.clear(); }
    // Room for size entries, so that a map about to take several keys is allocated once.
    void reserve(qsizetype size);
    // Gives back the room no entry uses: for a map that is about to be stored in many runs.
    void squeeze();

    const_iterator constFind(const QString& key) const
    {
        const qsizetype at = indexOf(key);
        return at >= 0 ? const_iterator(m_entries.cbegin() + at) : cend();
    }
    const_iterator find(const QString& key) const { return constFind(key); }
    iterator find(const QString& key);

    const_iterator cbegin() const { return const_iterator(m_entries.cbegin()); }
    const_iterator cend() const { return const_iterator(m_entries.cend()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    iterator begin() { return iterator(m_entries.begin()); }
    iterator end() { return iterator(m_entries.end()); }

    bool isSharedWith(const Attributes& other) const
    {
        return m_entries.isSharedWith(other.m_entries);
    }

    // Maps sharing their entries are equal without a look at them.
    friend bool operator==(const Attributes& a, const Attributes& b)
    {
        return a.m_entries == b.m_entries;
    }

private:
    qsizetype indexOf(const QString& key) const
    {
        for (qsizetype i = 0, n = m_entries.size(); i < n; ++i) {
            if (*m_entries.at(i).key == key)
                return i;
        }
        return -1;
    }
    qsizetype lowerBound(const QString& key) const;
    // Makes the entries writable with room for one more, copying them when they are shared.
    void makeRoomForOne();

    QList<Slot> m_entries;
};

} // namespace wendroft

Q_DECLARE_TYPEINFO(wendroft::Attributes, Q_RELOCATABLE_TYPE);
