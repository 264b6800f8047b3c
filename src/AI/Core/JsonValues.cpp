/*
 * Checks the kind of a JSON value before reading it, and an array element by element.
 */
#include "AI/Core/JsonValues.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace wendroft::JsonValues {
namespace {

template <typename Predicate> bool isArrayOf(const QJsonValue& value, Predicate isWanted)
{
    if (!value.isArray())
        return false;
    const QJsonArray array = value.toArray();
    // An empty array passes, whatever kind is wanted.
    return std::all_of(array.begin(), array.end(), isWanted);
}

} // namespace

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3.0 passes and 3.5 does not; NaN and infinity fail too. The bound stays below 2^63, so the
    // cast cannot overflow.
    if (std::trunc(number) != number || !(std::abs(number) < 9.2e18))
        return std::nullopt;
    return value.toInteger(static_cast<qint64>(number));
}

bool isArrayOfObjects(const QJsonValue& value)
{
    return isArrayOf(value, [](const QJsonValue& v) { return v.isObject(); });
}

bool isArrayOfStrings(const QJsonValue& value)
{
    return isArrayOf(value, [](const QJsonValue& v) { return v.isString(); });
}

} // namespace wendroft::JsonValues
