#pragma once

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QString>

#include <optional>
#include <string>

namespace wendroft::opstest {

// Whether saved Markdown reads back as the document that was saved: the same blocks, their text
// and, through the writer's own form of both, their styles, after the writer's normalisations.

// The editor keeps a plain paragraph or a heading at the end of its text.
void ensureTrailingParagraph(AttributedString& text);

// Front matter, raw HTML (blocks and inline), math blocks and link definitions are their own
// source: typing a blank line into HTML or into a delimiter makes other blocks on reading, as in
// any Markdown file, and a changed definition changes every link that uses it (a definition
// wrapped into a quote is not read back as one); a blank line kept as source reads as a blank
// line wherever it goes. So a check of the read-back leaves out text changes beside a source and
// any change beside a definition or such a blank line.
enum class Change { Text, Blocks };
bool touchesSource(const AttributedString& text, TextRange range, Change change);

// What the reader cannot bring back as made: footnote definitions are read only at the top level.
bool beyondTheReader(const AttributedString& text);

// The first difference between the blocks of made and those saved reads back as, with its
// neighbours; none when a reader sees the same document.
std::optional<std::string> readBackDifference(const AttributedString& made, const QString& saved);

} // namespace wendroft::opstest
