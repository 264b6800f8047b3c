#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace wendroft::UnicodeText {

// Lengths, cuts and counts of the assistant's texts are in user-perceived characters (extended
// grapheme clusters), never in UTF-16 units: an emoji family or a flag is one character.
qsizetype characterCount(QStringView text);
// UTF-16 length of the first `count` characters; the whole length when the text is shorter.
qsizetype prefixLength(QStringView text, qsizetype count);
// The first `count` characters.
QStringView prefix(QStringView text, qsizetype count);
// The first `count` characters, followed by `marker` when anything was cut.
QString truncated(QStringView text, qsizetype count, QStringView marker);
// UTF-16 offsets of every character boundary, 0 and the text's length included.
std::vector<qsizetype> characterBoundaries(QStringView text);

// Every Unicode separator (Z*), the controls U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(QChar c);
QStringView trimmedWhitespaceAndNewlines(QStringView text);

} // namespace wendroft::UnicodeText
