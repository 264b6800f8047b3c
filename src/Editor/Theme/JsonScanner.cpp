/*
 * Colours JSON in one pass without checking its structure, so incomplete text is coloured as well.
 * Units that start no string, number, comment or word are stepped over.
 */
#include "Editor/Theme/SyntaxScanning.h"

namespace wendroft::syntax {

void scanJSON(Units units, Emitter& out)
{
    const int n = units.size;
    int i = 0;
    while (i < n) {
        const char16_t c = units[i];
        if (isQuote(c)) {
            const QuotedString string = readQuoted(units, i, QuoteSpan::SingleLine);
            // A look ahead for the colon tells keys from values: {"a": "b"} gives a property, then
            // a string. An unclosed string is never a key.
            const bool key
                = string.closed && nextChar(units, string.end, LineCrossing::StayOnLine) == u':';
            out.add(i, string.end, key ? TokenKind::Property : TokenKind::String);
            i = string.end;
        } else if (isDigit(c) || (c == u'-' && i + 1 < n && isDigit(units[i + 1]))) {
            const int end = numberEnd(units, c == u'-' ? i + 1 : i);
            out.add(i, end, TokenKind::Number);
            i = std::max(end, i + 1);
        } else if (c == u'/') {
            i = slashComment(units, i, out).value_or(i + 1);
        } else if (isLetter(c)) {
            int end = i + 1;
            // Reads the full run of letters first, so "nullable" does not match null.
            while (end < n && isLetter(units[end]))
                ++end;
            const std::u16string_view word = units.view(i, end);
            if (word == u"true" || word == u"false" || word == u"null")
                out.add(i, end, TokenKind::Literal);
            i = end;
        } else {
            ++i;
        }
    }
}

} // namespace wendroft::syntax
