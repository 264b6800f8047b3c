#pragma once

#include <algorithm>

namespace wendroft {

// A span of UTF-16 code units of a QString: the text system's unit for every position.
struct TextRange
{
    int location = 0;
    int length = 0;

    constexpr int end() const noexcept { return location + length; }
    constexpr bool isEmpty() const noexcept { return length == 0; }
    constexpr bool contains(int index) const noexcept { return index >= location && index < end(); }
    // True when the two ranges share at least one index.
    constexpr bool intersects(TextRange other) const noexcept
    {
        return location < other.end() && other.location < end();
    }
    constexpr TextRange intersection(TextRange other) const noexcept
    {
        const int start = std::max(location, other.location);
        const int stop = std::min(end(), other.end());
        return stop > start ? TextRange { start, stop - start } : TextRange { start, 0 };
    }
    constexpr TextRange united(TextRange other) const noexcept
    {
        const int start = std::min(location, other.location);
        return { start, std::max(end(), other.end()) - start };
    }
    // The part of this range inside a text of textLength units (empty at an end it starts past).
    constexpr TextRange clamped(int textLength) const noexcept
    {
        const int start = std::clamp(location, 0, textLength);
        return { start, std::clamp(length, 0, textLength - start) };
    }
    friend constexpr bool operator==(TextRange, TextRange) = default;
};

} // namespace wendroft
