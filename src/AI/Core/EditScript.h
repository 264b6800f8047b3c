#pragma once

#include <QStringList>

#include <vector>

namespace wendroft {

// A shortest edit script between two line lists: which old lines go and which new lines come.
// Applying it (drop the removals, then put each insertion at its position) gives the new list.
struct EditScript
{
    std::vector<int> removals; // positions in the old list, ascending
    std::vector<int> insertions; // positions in the new list, ascending
};

// Myers' difference algorithm in linear space; lines are equal when their strings are.
EditScript shortestEditScript(const QStringList& from, const QStringList& to);

} // namespace wendroft
