#pragma once

#include "BlockModel/InlineStyle.h"
#include "Platform/Text/TextRange.h"

#include <QRectF>

namespace wendroft {

class MarkdownTextView;

// What the floating toolbar reads of a range of the rich text.
namespace SelectionLooks {

// The inline style every formattable character of range carries; none without such characters.
InlineStyle commonStyle(const MarkdownTextView& view, TextRange range);
// Whether every formattable character of range lies in a link (any links, any targets).
bool isEntirelyLinked(const MarkdownTextView& view, TextRange range);
// Where range's glyphs stand on its first or last line, in viewport coordinates; empty for an
// empty text or range.
enum class Line { First, Last };
QRectF lineRect(MarkdownTextView& view, TextRange range, Line line);

} // namespace SelectionLooks

} // namespace wendroft
