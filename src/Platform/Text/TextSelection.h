#pragma once

#include "Platform/Text/TextRange.h"

#include <cstdlib>

namespace wendroft {

// Which side of a soft line wrap an offset belongs to: Downstream shows it at the start of the
// next line, Upstream at the end of the line before (End of line selects upstream).
enum class SelectionAffinity { Downstream, Upstream };

// One selected range. anchor stays put while head moves when the selection is extended; the
// two are equal for a caret. Offsets are UTF-16 units of the storage.
struct TextSelection
{
    int anchor = 0;
    int head = 0;
    SelectionAffinity affinity = SelectionAffinity::Downstream;

    static constexpr TextSelection caret(
        int at, SelectionAffinity affinity = SelectionAffinity::Downstream) noexcept
    {
        return { at, at, affinity };
    }
    // A selection over range whose head is its end.
    static constexpr TextSelection of(TextRange range) noexcept
    {
        return { range.location, range.end(), SelectionAffinity::Downstream };
    }
    constexpr TextRange range() const noexcept
    {
        return { anchor < head ? anchor : head, std::abs(head - anchor) };
    }
    constexpr bool isEmpty() const noexcept { return anchor == head; }
    friend constexpr bool operator==(const TextSelection&, const TextSelection&) = default;
};

} // namespace wendroft
