#pragma once

#include "BlockModel/Container.h"
#include "Editor/Theme/DiagramMark.h"
#include "Platform/Text/TextRange.h"

#include <QtGlobal>

#include <limits>
#include <variant>

namespace wendroft {

// What a decorated block is drawn as.
struct CalloutRegion
{
    CalloutKind kind = CalloutKind::Note;
};
struct LeafBoxRegion
{
    bool isCode = true; // false for a raw block; both draw alike
};
struct DiagramRegion
{
    DiagramMarkPtr mark;
};
struct QuoteRegion
{
};
using RegionKind = std::variant<CalloutRegion, LeafBoxRegion, DiagramRegion, QuoteRegion>;

// One decorated block: a callout or quote container, or a code, raw or diagram block. Regions
// are drawn in ascending level, so outer containers lie under inner ones and leaf boxes on top.
struct Region
{
    static constexpr qsizetype kLeafLevel = std::numeric_limits<qsizetype>::max();

    RegionKind kind;
    qsizetype level = kLeafLevel; // the container's index in the chain; kLeafLevel for a leaf
    TextRange first; // the region's first paragraph
    TextRange last; // its last paragraph
};

} // namespace wendroft
