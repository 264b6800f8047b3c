#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFont;
class QMimeData;

namespace wendroft {

class AttributedString;

// The formats the text view writes and reads on the clipboard and in drags.
namespace Pasteboard {

inline const QString kPlainText = QStringLiteral("text/plain");
inline const QString kRtf = QStringLiteral("text/rtf");
inline const QString kRtfAlternative = QStringLiteral("application/rtf");
inline const QString kUriList = QStringLiteral("text/uri-list");
inline const QString kPng = QStringLiteral("image/png");
inline const QString kTiff = QStringLiteral("image/tiff");
inline const QString kJpeg = QStringLiteral("image/jpeg");

// Plain text, and RTF under both of its names when there is some; the caller owns the result.
QMimeData* makeTextMimeData(const QString& text, const QByteArray& rtf);
// The text with its look in RTF, as far as RTF carries it; fallback for runs without a font.
QMimeData* makeRichTextMimeData(const AttributedString& text, const QFont& fallback);
// Text, file URLs, PNG, TIFF and JPEG.
QStringList readableTypes();
bool canRead(const QMimeData& data);

} // namespace Pasteboard

} // namespace wendroft
