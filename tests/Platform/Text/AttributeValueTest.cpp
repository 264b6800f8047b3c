/*
 * Checks when two AttributeValue instances are equal and what their accessors answer for a type
 * they do not hold. Point stands for objects compared by value and Handle for objects compared by
 * identity; a table of pairs drives the equality and hash checks, and single expectations cover
 * the accessors.
 */
#include "Platform/Text/AttributeValue.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

class Point : public AttributeObject
{
public:
    explicit Point(int x)
        : m_x(x)
    { }
    bool isEqual(const AttributeObject& other) const override
    {
        // The cast gives null for an object of another class, so a Point never equals a Handle.
        const auto* point = dynamic_cast<const Point*>(&other);
        return point && point->m_x == m_x;
    }
    std::size_t hash() const override { return std::size_t(m_x); }

private:
    int m_x;
};

// Overrides nothing, so the base class decides: two separate instances are expected to differ.
class Handle : public AttributeObject
{
};

TEST(AttributeValue, EqualityFollowsTypeAndObjectKind)
{
    const auto point = std::make_shared<Point>(1);
    const auto handle = std::make_shared<Handle>();
    struct Case
    {
        const char* name;
        AttributeValue a;
        AttributeValue b;
        bool equal;
    };
    const Case cases[] = {
        { "NullsAreEqual", {}, {}, true },
        { "SameInteger", 3, qint64(3), true },
        { "IntegerIsNotDouble", 3, 3.0, false },
        { "SameString", QStringLiteral("x"), QStringLiteral("x"), true },
        { "StringsByValue", QStringLiteral("x"), QStringLiteral("y"), false },
        { "StringIsNotInteger", QStringLiteral("1"), 1, false },
        { "StringIsNotNull", QString(), {}, false },
        { "SameColor", QColor(Qt::red), QColor(255, 0, 0), true },
        { "ValueObjectsByValue", point, std::make_shared<Point>(1), true },
        { "ValueObjectsDiffer", point, std::make_shared<Point>(2), false },
        { "IdentityObjectItself", handle, handle, true },
        { "IdentityObjectsByIdentity", handle, std::make_shared<Handle>(), false },
        { "MixedObjectKinds", point, handle, false },
        { "NullObjectIsNotObject", AttributeObjectPtr(), point, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // Equality has to hold in both directions; for MixedObjectKinds this puts the Handle on
        // the left.
        EXPECT_EQ(c.b == c.a, c.equal);
        // Unequal values may share a hash, so only equal pairs are compared.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
}

TEST(AttributeValue, AccessorsAnswerNeutralValueForOtherTypes)
{
    const AttributeValue text(QStringLiteral("x"));
    EXPECT_EQ(text.toInteger(), 0);
    EXPECT_EQ(text.toObject(), nullptr);
    EXPECT_FALSE(text.toColor().isValid());
    // An integer reads as a double, although == keeps 3 and 3.0 apart.
    EXPECT_EQ(AttributeValue(7).toDouble(), 7.0);
    EXPECT_EQ(AttributeValue(2.5).toString(), QString());
    EXPECT_EQ(AttributeValue(std::make_shared<Point>(1)).as<Handle>(), nullptr);
    EXPECT_NE(AttributeValue(std::make_shared<Point>(1)).as<Point>(), nullptr);
}

} // namespace
} // namespace wendroft
