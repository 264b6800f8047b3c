#pragma once

#include "Platform/Text/TextRange.h"

namespace wendroft {

class AttributedString;

// Caret steps that need only the text: by user-perceived character, word and paragraph. Word
// logic uses the Unicode word rules on the storage text (an attachment character is a boundary).
// Each step looks at one paragraph at a time, so its cost does not grow with the document.
namespace CaretNavigator {

int nextCharacter(const AttributedString& text, int index);
int previousCharacter(const AttributedString& text, int index);
// The end of the word at or after index, crossing paragraph ends.
int nextWordEnd(const AttributedString& text, int index);
// The start of the word at or before index, crossing paragraph starts.
int previousWordStart(const AttributedString& text, int index);
// The word (or run of spaces or punctuation) holding index; at a paragraph's end, the one before.
TextRange wordRange(const AttributedString& text, int index);
// The paragraph holding index without its line terminator.
TextRange paragraphContent(const AttributedString& text, int index);

} // namespace CaretNavigator

} // namespace wendroft
