#pragma once

#include "Platform/Text/AttributeValue.h"

#include <memory>

namespace wendroft {

class TextTableBlock;

// Natural follows the paragraph's direction: left for left-to-right text, right otherwise.
enum class TextAlignment { Natural, Left, Right, Center, Justified };

// How a paragraph is laid out: the value of the paragraph style attribute. Immutable once stored
// and compared by value (the text block by identity). Where each measure falls is told by the
// geometry model in LayoutManager.h.
class ParagraphStyle final : public AttributeObject
{
public:
    qreal lineSpacing = 0; // below every line
    qreal paragraphSpacingBefore = 0; // above the first line
    qreal paragraphSpacing = 0; // below the last line
    qreal minimumLineHeight = 0; // 0: none
    qreal maximumLineHeight = 0; // 0: none
    qreal firstLineHeadIndent = 0;
    qreal headIndent = 0;
    // Above 0: the right edge, measured from the left; 0 or less: an inset from the right edge.
    qreal tailIndent = 0;
    TextAlignment alignment = TextAlignment::Natural;
    // The table cell the paragraph belongs to, if any.
    std::shared_ptr<const TextTableBlock> textBlock;

    bool isEqual(const AttributeObject& other) const override;
    std::size_t hash() const override;
    friend bool operator==(const ParagraphStyle& a, const ParagraphStyle& b);
};

using ParagraphStylePtr = std::shared_ptr<const ParagraphStyle>;

} // namespace wendroft
