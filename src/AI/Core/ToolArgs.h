#pragma once

#include "AI/Core/ToolDefinition.h"
#include "AI/Core/ToolFailure.h"

#include <QJsonObject>
#include <QString>

#include <expected>
#include <optional>

namespace wendroft {

// The arguments of one tool call, read leniently: each accessor gives absent for a missing key or
// a value of an unsuitable kind, and the tool decides whether that is an error.
class ToolArgs
{
public:
    ToolArgs() = default;
    explicit ToolArgs(QJsonObject values)
        : m_values(std::move(values))
    { }

    // Reads the model's arguments text; blank text gives empty arguments.
    [[nodiscard]] static std::expected<ToolArgs, ToolFailure> parse(const QString& text);

    // Strings as they are, numbers in decimal, booleans as "1" or "0".
    std::optional<QString> string(const QString& key) const;
    // As string(), but absent when only white space and line breaks remain.
    std::optional<QString> nonEmptyString(const QString& key) const;
    // As string(), undoing a double escaping of line breaks in long single-line texts.
    std::optional<QString> text(const QString& key) const;
    // Integers and numeric strings ("+7", " 42 "); fractions of numbers are cut toward zero.
    std::optional<qint64> integer(const QString& key) const;
    // Booleans, numbers (non-zero is true) and "true"/"yes"/"1", "false"/"no"/"0" in any case.
    std::optional<bool> boolean(const QString& key) const;

    // The first required property of the tool's schema that these arguments do not give, or the
    // first value outside its property's allowed list, as the model is told it.
    std::optional<ToolFailure> problem(const ToolDefinition& tool) const;

    const QJsonObject& values() const { return m_values; }
    bool isEmpty() const { return m_values.isEmpty(); }

    friend bool operator==(const ToolArgs&, const ToolArgs&) = default;

private:
    QJsonObject m_values;
};

} // namespace wendroft
