#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <variant>

namespace wendroft {

// Base of the objects stored as attribute values (block info, origins, paragraph styles,
// attachments). By default two objects are equal only when they are the same object; value
// types override isEqual and hash together.
class AttributeObject
{
public:
    virtual ~AttributeObject() = default;
    virtual bool isEqual(const AttributeObject& other) const { return this == &other; }
    virtual std::size_t hash() const;
};

using AttributeObjectPtr = std::shared_ptr<const AttributeObject>;

// One attribute value: a small variant. Copies share objects, so a copied text reads the very
// same objects (the exporter finds live origins in a copy); values are immutable once stored.
class AttributeValue
{
public:
    AttributeValue() = default;
    AttributeValue(int value)
        : m_value(qint64(value))
    { }
    AttributeValue(qint64 value)
        : m_value(value)
    { }
    AttributeValue(double value)
        : m_value(value)
    { }
    AttributeValue(const QString& value)
        : m_value(std::make_shared<const QString>(value))
    { }
    AttributeValue(const char*) = delete; // say QStringLiteral: no implicit encoding
    AttributeValue(const QColor& value)
        : m_value(value)
    { }
    AttributeValue(const QFont& value)
        : m_value(value)
    { }
    AttributeValue(AttributeObjectPtr value)
        : m_value(std::move(value))
    { }
    // Lets a std::shared_ptr of any object type convert in one step.
    template <typename T>
    requires std::is_base_of_v<AttributeObject, T> AttributeValue(std::shared_ptr<T> value)
        : m_value(AttributeObjectPtr(std::move(value)))
    { }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isInteger() const { return std::holds_alternative<qint64>(m_value); }
    bool isDouble() const { return std::holds_alternative<double>(m_value); }
    bool isString() const { return std::holds_alternative<SharedString>(m_value); }
    bool isColor() const { return std::holds_alternative<QColor>(m_value); }
    bool isFont() const { return std::holds_alternative<QFont>(m_value); }
    bool isObject() const { return std::holds_alternative<AttributeObjectPtr>(m_value); }

    // Each accessor answers a neutral value (0, empty, null) when the value holds another type.
    qint64 toInteger() const;
    double toDouble() const; // integers convert
    QString toString() const;
    QColor toColor() const;
    QFont toFont() const;
    const AttributeObjectPtr& toObject() const;
    // The object as T when it is one, else null: the typed read every "is it a BlockInfo?" needs.
    template <typename T> std::shared_ptr<const T> as() const
    {
        return std::dynamic_pointer_cast<const T>(isObject() ? toObject() : AttributeObjectPtr());
    }

    // Objects compare with isEqual (value types by value, the rest by identity); other values by
    // value.
    friend bool operator==(const AttributeValue& a, const AttributeValue& b);
    // Equal, and an object the very same one: for code that hands one value out for another,
    // where readers may tell objects apart by identity.
    bool isIdenticalTo(const AttributeValue& other) const
    {
        if (isObject() || other.isObject())
            return isObject() && other.isObject() && toObject() == other.toObject();
        return *this == other;
    }
    std::size_t hash() const;
    // A hash that agrees with isIdenticalTo: an object by its address, a font by the few fields
    // that tell looks apart, which is cheaper than hashing its families.
    std::size_t identityHash() const;

private:
    // Every run's map holds a handful of values: a string, rare among them, is held through a
    // pointer so that no alternative is wider than a colour, a font or an object pointer.
    using SharedString = std::shared_ptr<const QString>;

    std::variant<std::monostate, qint64, double, SharedString, QColor, QFont, AttributeObjectPtr>
        m_value;
};

} // namespace wendroft

// A variant of relocatable values: lists of them move by memmove.
Q_DECLARE_TYPEINFO(wendroft::AttributeValue, Q_RELOCATABLE_TYPE);
