#pragma once

#include <QJsonValue>

#include <optional>

// Lenient readers for the model service's JSON: a member of another kind reads as absent.
namespace wendroft::JsonValues {

// A number with an integral value.
std::optional<qint64> integer(const QJsonValue& value);
bool isArrayOfObjects(const QJsonValue& value);
bool isArrayOfStrings(const QJsonValue& value);

} // namespace wendroft::JsonValues
