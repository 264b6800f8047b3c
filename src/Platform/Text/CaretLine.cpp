/*
 * Finds a caret's line by asking the layout manager for the fragment of a character beside the
 * index, or for the extra line when the text is empty or ends in a newline.
 */
#include "Platform/Text/CaretLine.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft {

namespace {

bool isParagraphEnd(const AttributedString& text, int index)
{
    return index >= 0 && index < text.length() && text.characterAt(index) == QLatin1Char('\n');
}

} // namespace

CaretLine CaretLine::at(
    const TextStorage& storage, LayoutManager& layout, int index, SelectionAffinity affinity)
{
    const AttributedString& text = storage.text();
    const int length = text.length();
    TextRange range;
    if (length == 0 || (index >= length && isParagraphEnd(text, length - 1)))
        return { { length, 0 }, layout.extraLineFragmentRect() };
    // With a line wrapped at 10, upstream looks up character 9 and keeps its line only if that
    // ends at 10. After a newline the caret can only stand on the next line.
    if (affinity == SelectionAffinity::Upstream && index > 0 && !isParagraphEnd(text, index - 1)) {
        const QRectF rect = layout.lineFragmentRect(index - 1, &range);
        if (range.end() == index)
            return { range, rect };
    }
    const QRectF rect = layout.lineFragmentRect(std::min(index, length - 1), &range);
    return { range, rect };
}

} // namespace wendroft
