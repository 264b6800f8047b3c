#pragma once

#include <QString>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace wendroft {

// The line conventions of Markdown source, one rule each for the importer, the exporter and the
// assistant's text tools. "Horizontal whitespace" is the tab and every space separator (U+0020,
// U+00A0, U+3000, ...); line feeds never belong to it.
bool isHorizontalWhitespace(QChar c);
// The two characters that indent and separate Markdown syntax.
bool isSpaceOrTab(QChar c);
// Empty once horizontal whitespace is removed from both ends: a blank line ends a paragraph.
bool isBlank(QStringView line);
// Blank as cmark-gfm reads a line: spaces and tabs only, and the carriage return of a CRLF ending.
bool isBlankToParser(QStringView line);
// The line without horizontal whitespace at either end.
QStringView trimmedLine(QStringView line);
// The text without its leading spaces and tabs (those two characters only).
QStringView trimmingLeadingSpaces(QStringView text);
// The text without its trailing spaces and tabs (those two characters only).
QStringView trimmingTrailingSpaces(QStringView text);
// The spaces (U+0020 only) at the start of the line.
int leadingSpaces(QStringView line);
// How many times `c` repeats from `from` on.
int runLength(QStringView line, qsizetype from, QChar c);

// Where `c` first stands in the text from `from` on, or -1. Read in place: for the short lines and
// paragraphs asked about most, a call into the library's search costs more than the search.
inline qsizetype findInLine(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t* begin = text.utf16();
    const char16_t* end = begin + text.size();
    const char16_t* found = std::find(begin + from, end, c);
    return found == end ? -1 : found - begin;
}

// A list item's marker at `at`: "-", "+", "*", or one to nine ASCII digits and "." or ")".
// Answers the position after it; what must follow the marker is the caller's rule.
std::optional<qsizetype> listMarkerEnd(QStringView line, qsizetype at);
// Whether a trimmed line starts a list item: a marker followed by its end, a space or a tab.
bool isListItem(QStringView trimmedLine);
// The level of a line that opens an ATX heading: at most three spaces, one to six "#", then the
// end, a space or a tab.
std::optional<int> atxHeadingLevel(QStringView line);
// The level of a setext underline: at most three spaces, then only "=" (1) or only "-" (2),
// horizontal whitespace around them allowed.
std::optional<int> setextUnderlineLevel(QStringView line);

} // namespace wendroft
