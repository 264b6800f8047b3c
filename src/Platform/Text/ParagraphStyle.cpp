/*
 * Gives paragraph styles value equality and a matching hash, so that separately built styles with
 * the same measures can stand for one another.
 */
#include "Platform/Text/ParagraphStyle.h"

#include <QHashFunctions>

namespace wendroft {

bool ParagraphStyle::isEqual(const AttributeObject& other) const
{
    // The cast yields null for another kind of attribute object, which then compares unequal.
    const auto* style = dynamic_cast<const ParagraphStyle*>(&other);
    return style && *this == *style;
}

std::size_t ParagraphStyle::hash() const
{
    // Takes the same fields as operator==, so equal styles hash alike; a field added to one
    // belongs in both.
    return qHashMulti(0, lineSpacing, paragraphSpacingBefore, paragraphSpacing, minimumLineHeight,
        maximumLineHeight, firstLineHeadIndent, headIndent, tailIndent, int(alignment),
        textBlock.get());
}

bool operator==(const ParagraphStyle& a, const ParagraphStyle& b)
{
    // Text blocks compare by pointer: two separately created blocks make the styles differ, even
    // with identical contents.
    return a.lineSpacing == b.lineSpacing && a.paragraphSpacingBefore == b.paragraphSpacingBefore
        && a.paragraphSpacing == b.paragraphSpacing && a.minimumLineHeight == b.minimumLineHeight
        && a.maximumLineHeight == b.maximumLineHeight
        && a.firstLineHeadIndent == b.firstLineHeadIndent && a.headIndent == b.headIndent
        && a.tailIndent == b.tailIndent && a.alignment == b.alignment && a.textBlock == b.textBlock;
}

} // namespace wendroft
