/*
 * Reads, compares and hashes the variant behind an attribute value. Equality looks through string
 * and object pointers at what they hold, hash goes with it, and identityHash goes with the
 * stricter isIdenticalTo.
 */
#include "Platform/Text/AttributeValue.h"

#include <QHashFunctions>

#include <functional>

namespace wendroft {

// A map entry is a key pointer and a value: 32 bytes, where a string held in place made it 40.
static_assert(sizeof(AttributeValue) <= 24);

std::size_t AttributeObject::hash() const
{
    // Matches the default isEqual, which compares addresses; a type that overrides only isEqual
    // would give equal objects different hashes.
    return std::hash<const void*>()(this);
}

qint64 AttributeValue::toInteger() const
{
    const auto* value = std::get_if<qint64>(&m_value);
    return value ? *value : 0;
}

double AttributeValue::toDouble() const
{
    if (const auto* value = std::get_if<double>(&m_value))
        return *value;
    // Conversion goes one way: integer 3 reads as 3.0, but toInteger on 2.5 gives 0.
    return double(toInteger());
}

QString AttributeValue::toString() const
{
    const auto* value = std::get_if<SharedString>(&m_value);
    return value ? **value : QString();
}

QColor AttributeValue::toColor() const
{
    const auto* value = std::get_if<QColor>(&m_value);
    return value ? *value : QColor();
}

QFont AttributeValue::toFont() const
{
    const auto* value = std::get_if<QFont>(&m_value);
    return value ? *value : QFont();
}

const AttributeObjectPtr& AttributeValue::toObject() const
{
    // The result is a reference, so the null answer needs an object that outlives the call.
    static const AttributeObjectPtr null;
    const auto* value = std::get_if<AttributeObjectPtr>(&m_value);
    return value ? *value : null;
}

bool operator==(const AttributeValue& a, const AttributeValue& b)
{
    // Integer 1 and double 1.0 are therefore unequal. The std::get below relies on both sides
    // holding the same kind.
    if (a.m_value.index() != b.m_value.index())
        return false;
    // The variant's own comparison would compare the pointers, making equal texts stored
    // separately differ.
    if (const auto* left = std::get_if<AttributeValue::SharedString>(&a.m_value))
        return **left == *std::get<AttributeValue::SharedString>(b.m_value);
    if (!a.isObject())
        return a.m_value == b.m_value;
    const AttributeObjectPtr& left = a.toObject();
    const AttributeObjectPtr& right = b.toObject();
    // Also covers two null pointers; a single null fails the check below.
    if (left == right)
        return true;
    return left && right && left->isEqual(*right);
}

std::size_t AttributeValue::identityHash() const
{
    if (const auto* object = std::get_if<AttributeObjectPtr>(&m_value))
        return qHash(static_cast<const void*>(object->get()));
    // Fonts differing only in family collide here, which a hash allows; the comparison still
    // separates them.
    if (const auto* font = std::get_if<QFont>(&m_value))
        return qHashMulti(0, font->pixelSize(), font->weight(), font->italic());
    return hash();
}

std::size_t AttributeValue::hash() const
{
    const std::size_t kind = m_value.index();
    const std::size_t value = std::visit(
        [](const auto& v) -> std::size_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, QColor>)
                return qHash(v.rgba64().operator quint64()) ^ qHash(int(v.spec()));
            else if constexpr (std::is_same_v<T, AttributeObjectPtr>)
                return v ? v->hash() : 0;
            else if constexpr (std::is_same_v<T, SharedString>)
                return qHash(*v);
            else
                return qHash(v);
        },
        m_value);
    // Mixing in the kind separates values whose own hashes coincide: an empty value and a null
    // object both give 0 above.
    return qHashMulti(0, kind, value);
}

} // namespace wendroft
