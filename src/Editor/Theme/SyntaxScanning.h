#pragma once

// Building blocks shared by the highlighter's scanners; internal to the highlighter.

#include "BlockModel/SyntaxToken.h"

#include <QList>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace wendroft::syntax {

// The UTF-16 units of one code text, indexed by int (texts are at most 150,000 units).
struct Units
{
    const char16_t* data = nullptr;
    int size = 0;

    char16_t operator[](int index) const { return data[index]; }
    std::u16string_view view(int start, int end) const
    {
        return { data + start, static_cast<std::size_t>(end - start) };
    }
};

constexpr bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}
constexpr bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
constexpr bool isLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
constexpr bool isHexDigit(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
constexpr bool isQuote(char16_t c)
{
    return c == u'"' || c == u'\'';
}

// Collects the tokens of one scan, cutting each at line feeds so that none holds one.
class Emitter
{
public:
    explicit Emitter(Units units)
        : m_units(units)
    { }
    void add(int start, int end, TokenKind kind);
    QList<SyntaxToken> takeTokens() { return std::move(m_tokens); }

private:
    Units m_units;
    QList<SyntaxToken> m_tokens;
};

// Where a number starting with the digit at start ends: radix prefix, digits and "_",
// fraction, exponent, then any letter suffix ("0x1F", "1_000.5e-3f", "12px").
int numberEnd(Units units, int start);

enum class LineCrossing { StayOnLine, CrossLines };
// The first unit from index on that is not blank (nor a line feed when crossing lines).
std::optional<char16_t> nextChar(Units units, int index, LineCrossing crossing);

// Whether marker (not empty) stands at index.
bool matches(Units units, int index, std::u16string_view marker);

// The index of the first occurrence of marker from index on, or nothing.
std::optional<int> find(Units units, int index, std::u16string_view marker);

// The end of the line holding index: the index of its line feed, or the end of the text.
int lineEnd(Units units, int index);

// A "/* ... */" or "// ..." comment at index, emitted; answers where it ends, or nothing.
std::optional<int> slashComment(Units units, int index, Emitter& out);

// Calls fn(start, end) for every line, its line feed excluded.
template <typename Fn> void forEachLine(Units units, Fn&& fn)
{
    for (int start = 0; start < units.size;) {
        const int end = lineEnd(units, start);
        fn(start, end);
        start = end + 1;
    }
}

// Calls fn(first, end) for every line that holds more than blanks; first is its first other unit.
template <typename Fn> void forEachFilledLine(Units units, Fn&& fn)
{
    forEachLine(units, [&](int first, int end) {
        while (first < end && isBlank(units[first]))
            ++first;
        if (first < end)
            fn(first, end);
    });
}

enum class QuoteSpan { SingleLine, MultiLine };
struct QuotedString
{
    int end = 0;
    bool closed = false;
};
// Reads the string opened by the quote at open. Backslash escapes a unit; on a single line a
// doubled quote is an escaped quote and a line feed ends the string before it.
QuotedString readQuoted(Units units, int open, QuoteSpan span);
// Emits the single-line string opened at open as a string token clipped to lineStop; answers
// where it ends.
int addQuotedOnLine(Units units, int open, int lineStop, Emitter& out);

// word, lower-cased into buffer when it holds upper-case letters: ASCII by table, anything else
// through Unicode case mapping.
std::u16string_view lowerCased(std::u16string_view word, std::u16string& buffer);

// Whether word, lower-cased, is one of choices.
bool isOneOfLowerCased(std::u16string_view word, std::initializer_list<std::u16string_view> choices,
    std::u16string& buffer);

struct LanguageDefinition;
void scanGeneric(Units units, const LanguageDefinition& language, Emitter& out);
void scanJSON(Units units, Emitter& out);
void scanMarkup(Units units, Emitter& out);
void scanCSS(Units units, Emitter& out);
void scanYAML(Units units, Emitter& out);
void scanINI(Units units, Emitter& out);
void scanDiff(Units units, Emitter& out);

} // namespace wendroft::syntax
