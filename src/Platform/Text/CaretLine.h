#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QRectF>

namespace wendroft {

class LayoutManager;
class TextStorage;

// The laid-out line a caret at an index stands on. At the end of a wrapped line the affinity
// decides: upstream is the end of that line, downstream the start of the next.
struct CaretLine
{
    TextRange range;
    QRectF rect; // in container coordinates

    static CaretLine at(
        const TextStorage& storage, LayoutManager& layout, int index, SelectionAffinity affinity);
};

} // namespace wendroft
