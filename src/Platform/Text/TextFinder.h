#pragma once

#include "Platform/Text/TextRange.h"

#include <QFlags>
#include <QString>

#include <optional>
#include <vector>

namespace wendroft {

enum class FindOption { CaseSensitive = 1, WholeWords = 2 };
Q_DECLARE_FLAGS(FindOptions, FindOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FindOptions)

enum class FindDirection { Forward, Backward };

// Literal search over a text for the find bar. Case-insensitive matching folds case letter by
// letter, so a match is always as long as the query; whole words use the Unicode word rules.
namespace TextFinder {

// Every match in text order; matches do not overlap.
std::vector<TextRange> matches(const QString& text, const QString& query, FindOptions options);
// The first match after from (forward) or ending before it (backward), wrapping around the text.
std::optional<TextRange> next(const QString& text, const QString& query, FindOptions options,
    int from, FindDirection direction);

} // namespace TextFinder

} // namespace wendroft
