#pragma once

#include <QString>

namespace wendroft {

// The cap on what one tool call sends to the model; longer texts end with a note that names the
// cap and tells the model how to ask for less.
namespace ToolOutput {

inline constexpr qsizetype kMaxLength = 30000; // characters of one tool message

// The text cut to kMaxLength characters, with a note naming the limit and the hint.
QString clamp(const QString& text, const QString& hint);

} // namespace ToolOutput
} // namespace wendroft
