#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

namespace wendroft {

// One replacement of the live text: every paragraph of replacement carries "md.block". selection
// is in the coordinates of the changed text; resetTyping drops the inline typing style at the
// caret.
struct Edit
{
    TextRange range;
    AttributedString replacement;
    TextRange selection;
    bool resetTyping = false;
};

} // namespace wendroft
