#pragma once

#include "Platform/Text/TextRange.h"

#include <QString>

#include <utility>
#include <vector>

namespace wendroft {

// An input method's composition: laid out at the caret, never written to the storage.
struct Preedit
{
    QString text;
    int cursor = 0; // in text; -1 hides the caret
    std::vector<std::pair<TextRange, bool>> segments; // ranges of text; true: the selected segment
};

} // namespace wendroft
