#pragma once

#include "BlockModel/BlockInfo.h"
#include "Platform/Text/TextRange.h"

#include <optional>
#include <vector>

namespace wendroft {

class AttributedString;

// One paragraph of the text with its block.
struct ParagraphEntry
{
    TextRange range; // with its terminator
    TextRange content; // without it
    BlockInfoPtr info;
};

// The paragraphs that range touches, in text order; nullopt means the whole text. A range ending
// exactly at a paragraph start leaves that paragraph out; an empty range gives the paragraph
// holding its location, and a location at or past the end the last paragraph.
std::vector<ParagraphEntry> paragraphEntries(
    const AttributedString& text, std::optional<TextRange> range = std::nullopt);

} // namespace wendroft
