#pragma once

#include <QString>

namespace wendroft {

// The display attributes the layout manager reads. Sizes are in points, and one point is one
// logical pixel: fonts carry pixel sizes (QFont::setPixelSize). Display attributes live only in
// memory; nothing writes them to a file.
inline const QString kFontAttribute = QStringLiteral("font"); // QFont
inline const QString kForegroundColorAttribute
    = QStringLiteral("foregroundColor"); // QColor or DynamicColor
inline const QString kBackgroundColorAttribute
    = QStringLiteral("backgroundColor"); // QColor or DynamicColor
inline const QString kUnderlineStyleAttribute
    = QStringLiteral("underlineStyle"); // integer, 0: none
inline const QString kUnderlineColorAttribute
    = QStringLiteral("underlineColor"); // QColor or DynamicColor
inline const QString kStrikethroughStyleAttribute
    = QStringLiteral("strikethroughStyle"); // integer, 0: none
inline const QString kObliquenessAttribute = QStringLiteral("obliqueness"); // double: skew, x per y
inline const QString kBaselineOffsetAttribute = QStringLiteral("baselineOffset"); // double, upwards
inline const QString kKernAttribute
    = QStringLiteral("kern"); // double: extra advance after each character
inline const QString kParagraphStyleAttribute = QStringLiteral("paragraphStyle"); // ParagraphStyle

} // namespace wendroft
