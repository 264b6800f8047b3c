#pragma once

#include <QFlags>

namespace wendroft {

// The inline styles of a run, stored under "md.inline" as the integer toInt(). The bit values are
// part of that stored form: never renumber.
enum class InlineStyleFlag : int {
    Bold = 1,
    Italic = 2,
    Strikethrough = 4,
    Underline = 8,
    Code = 16,
    Highlight = 32,
    Subscript = 64,
    Superscript = 128,
    Kbd = 256,
};
Q_DECLARE_FLAGS(InlineStyle, InlineStyleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(InlineStyle)

} // namespace wendroft
