#pragma once

#include "BlockModel/OutlineItem.h"

#include <QList>

namespace wendroft {

// What became of a list of headings since a reader last took it: the removed headings from first
// on gave way to items, and every heading after them moved by shift characters.
struct OutlineChange
{
    int first = 0;
    int removed = 0;
    QList<OutlineItem> items;
    int shift = 0;
};

} // namespace wendroft
