#pragma once

#include <QString>

namespace wendroft {

// The attribute names of the document model and of the styler's own attributes. They are the
// text's vocabulary, so never rename them.
inline const QString kBlockAttribute = QStringLiteral("md.block"); // BlockInfo
inline const QString kOriginAttribute = QStringLiteral("md.origin"); // BlockOrigin
inline const QString kInlineAttribute = QStringLiteral("md.inline"); // InlineStyle bits, never 0
inline const QString kLinkAttribute = QStringLiteral("md.link"); // destination
inline const QString kLinkTitleAttribute = QStringLiteral("md.linkTitle"); // only when not empty
inline const QString kRawAttribute = QStringLiteral("md.raw"); // 1: verbatim inline HTML
inline const QString kEmojiAttribute = QStringLiteral("md.emoji"); // shortcode name
inline const QString kTokenAttribute = QStringLiteral("md.token"); // code token kind
inline const QString kDiagramAttribute = QStringLiteral("md.diagram"); // diagram display state

// The line break inside a paragraph (U+2028 LINE SEPARATOR); it never ends a paragraph.
inline const QString kHardBreakString = QString(QChar(0x2028));

} // namespace wendroft
