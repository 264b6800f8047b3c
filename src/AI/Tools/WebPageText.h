#pragma once

#include <QByteArray>
#include <QString>

namespace wendroft {

// A fetched page as text for the model. Every step is a single forward scan: pages are untrusted,
// and no pattern may take longer than linear time on them. Pure.
namespace WebPageText {

// The bytes as text: in the charset of the Content-Type, else the one the page declares in its
// first 2048 bytes, else UTF-8; each tried whole and then without the last 1 to 3 bytes (a
// character cut by the download limit). Nothing decodes: UTF-8 with replacement characters.
QString decode(const QByteArray& bytes, const QByteArray& contentType);
// Numeric references to Unicode scalar values, then the common named ones, "&amp;" last.
QString decodeEntities(const QString& text);
// The page's title line, then its text: scripts, styles, comments and the head removed, block
// tags made line breaks, other tags dropped, lines trimmed, at most one empty line in a row.
QString plainText(const QString& html);

} // namespace WebPageText

} // namespace wendroft
