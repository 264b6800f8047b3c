/*
 * Gives GoogleTest readable failure messages for ranges, selections and attributed strings. It
 * finds each PrintTo by argument-dependent lookup, so they must stay in the namespace of the types
 * they print.
 */
#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <ostream>

namespace wendroft {

inline void PrintTo(TextRange range, std::ostream* os)
{
    *os << "{" << range.location << ", " << range.length << "}";
}

inline void PrintTo(const TextSelection& selection, std::ostream* os)
{
    *os << "{anchor " << selection.anchor << ", head " << selection.head
        << (selection.affinity == SelectionAffinity::Upstream ? ", upstream}" : "}");
}

inline void PrintTo(const AttributedString& text, std::ostream* os)
{
    *os << "\"" << text.string().toStdString() << "\" with runs";
    // A run prints as its range and attribute names, such as {0, 5: name}. Values are left out, so
    // texts that differ only in a value print alike.
    text.enumerateAttributes(
        { 0, text.length() }, [os](const Attributes& attributes, TextRange range, bool&) {
            *os << " {" << range.location << ", " << range.length << ":";
            for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
                *os << " " << it.key().toStdString();
            *os << "}";
        });
}

} // namespace wendroft
