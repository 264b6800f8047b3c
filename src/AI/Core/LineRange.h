#pragma once

namespace wendroft {

// A closed range of 1-based line numbers, lower <= upper.
struct LineRange
{
    int lower = 1;
    int upper = 1;

    friend bool operator==(LineRange, LineRange) = default;
};

} // namespace wendroft
