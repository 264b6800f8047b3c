/*
 * Walks the text paragraph by paragraph, each step starting where the last range ended, and takes
 * the block from each paragraph's first character.
 */
#include "BlockModel/ParagraphEntry.h"

#include "Platform/Text/AttributedString.h"

#include <algorithm>

namespace wendroft {

std::vector<ParagraphEntry> paragraphEntries(
    const AttributedString& text, std::optional<TextRange> range)
{
    std::vector<ParagraphEntry> entries;
    const int length = text.length();
    if (length == 0)
        return entries;
    const TextRange requested = range.value_or(TextRange { 0, length });
    const int end = requested.end();
    // The clamp needs a text that is not empty; with length 10, location 10 looks up character 9.
    TextRange paragraph = text.paragraphRange({ std::clamp(requested.location, 0, length - 1), 0 });
    while (!paragraph.isEmpty()) {
        const QChar last = text.string().at(paragraph.end() - 1);
        const bool terminated = isParagraphTerminator(last);
        entries.push_back(
            { paragraph, { paragraph.location, paragraph.length - (terminated ? 1 : 0) },
                blockInfo(text, paragraph.location) });
        const int next = paragraph.end();
        // With paragraphs starting at 0 and 5, the range from 0 to 5 stops here after the first.
        if (requested.isEmpty() || next >= end || next >= length)
            break;
        paragraph = text.paragraphRange({ next, 0 });
    }
    return entries;
}

} // namespace wendroft
