/*
 * Answers what a range of the text has in common and where it stands on screen. The two style
 * questions split the range into its formattable parts and walk the attribute runs of each,
 * stopping early once the answer is settled. lineRect() walks the laid-out lines instead and
 * converts the result from container to viewport coordinates.
 */
#include "EditorView/Widgets/SelectionLooks.h"

#include "BlockModel/AttributeKeys.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

namespace wendroft::SelectionLooks {

InlineStyle commonStyle(const MarkdownTextView& view, TextRange range)
{
    const std::vector<TextRange> parts = view.formattableRanges(range);
    if (parts.empty())
        return {};
    // Starts with all bits set and keeps those that every run has: runs of 3 and 1 leave 1. A run
    // with no numeric value counts as 0 and clears everything.
    int common = ~0;
    const AttributedString& text = view.textStorage().text();
    for (const TextRange part : parts) {
        text.enumerateAttribute(kInlineAttribute, part,
            [&](const std::optional<AttributeValue>& value, TextRange, bool& stop) {
                const bool number = value && (value->isInteger() || value->isDouble());
                common &= number ? int(value->toDouble()) : 0;
                // This ends the walk of the current part only; later parts cannot bring a bit
                // back, as the mask is already 0.
                stop = common == 0;
            });
    }
    return InlineStyle::fromInt(common);
}

bool isEntirelyLinked(const MarkdownTextView& view, TextRange range)
{
    const std::vector<TextRange> parts = view.formattableRanges(range);
    if (parts.empty())
        return false;
    bool linked = true;
    const AttributedString& text = view.textStorage().text();
    for (const TextRange part : parts) {
        text.enumerateAttribute(kLinkAttribute, part,
            [&](const std::optional<AttributeValue>& value, TextRange, bool& stop) {
                // Each run overwrites the flag, which is sound only because the walk stops at the
                // first run without a link.
                linked = value.has_value();
                stop = !linked;
            });
        if (!linked)
            return false;
    }
    return true;
}

QRectF lineRect(MarkdownTextView& view, TextRange range, Line line)
{
    // The range may reach past the end of the text, so it is cut to the stored length first.
    const TextRange clipped = range.clamped(view.textStorage().length());
    if (clipped.isEmpty())
        return {};
    LayoutManager& layout = view.layoutManager();
    QRectF found;
    layout.enumerateLineFragments(
        clipped, [&](const LayoutManager::LineFragment& fragment, bool& stop) {
            const TextRange overlap = fragment.glyphRange.intersection(clipped);
            if (overlap.isEmpty())
                return;
            // Each line that meets the range replaces the rectangle. For the first line the walk
            // stops here; for the last it runs on, and the final replacement remains.
            found = layout.boundingRect(overlap);
            stop = line == Line::First;
        });
    return found.isNull() ? QRectF() : view.textGeometry().viewportRectFromContainer(found);
}

} // namespace wendroft::SelectionLooks
