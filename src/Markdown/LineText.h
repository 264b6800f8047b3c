#pragma once

#include <QString>
#include <QStringView>

namespace wendroft {

// The line conventions of the Markdown importer and exporter. "Horizontal whitespace" is the tab
// and every space separator (U+0020, U+00A0, U+3000, ...).
bool isHorizontalWhitespace(QChar c);
// Empty once horizontal whitespace is removed from both ends.
bool isBlank(QStringView line);
// The line without horizontal whitespace at either end.
QStringView trimmedLine(QStringView line);
// The text without its trailing spaces and tabs (those two characters only).
QString trimmingTrailingWhitespace(QStringView text);
// The spaces (U+0020 only) at the start of the line.
int leadingSpaces(QStringView line);
// How many times `c` repeats from `from` on.
int runLength(QStringView line, qsizetype from, QChar c);

} // namespace wendroft
