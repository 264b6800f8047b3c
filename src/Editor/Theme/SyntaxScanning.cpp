/*
 * Supplies the steps that the language scanners are built from: emitting tokens, finding where
 * numbers, strings, comments and lines end, and looking up words. The readers take an index into
 * the whole text and answer with another such index, so a scanner can go on from the answer
 * directly. Some of them only measure, while slashComment and addQuotedOnLine also emit what they
 * read. Tokens pass through Emitter::add, which cuts them at line feeds, so a scanner may hand
 * over a range that spans lines.
 */
#include "Editor/Theme/SyntaxScanning.h"

#include "Editor/Theme/LanguageDefinition.h"

#include <QString>

#include <algorithm>

namespace wendroft::syntax {

void Emitter::add(int start, int end, TokenKind kind)
{
    // An end past the text is clipped and an empty range dropped, so callers need not check for
    // either. The start is taken as given and must not be negative.
    end = std::min(end, m_units.size);
    if (start >= end)
        return;
    const char16_t* const begin = m_units.data + start;
    const char16_t* const stop = m_units.data + end;
    const char16_t* stretch = begin;
    // Each round emits the stretch before a line feed and goes on behind it; an empty line adds
    // nothing. For "ab\n\ncd" as one range, the tokens are (0, 2) and (4, 2).
    for (const char16_t* lf = std::find(stretch, stop, u'\n'); lf != stop;
         lf = std::find(stretch, stop, u'\n')) {
        if (lf > stretch)
            m_tokens.append({ { int(stretch - m_units.data), int(lf - stretch) }, kind });
        stretch = lf + 1;
    }
    if (stop > stretch)
        m_tokens.append({ { int(stretch - m_units.data), int(stop - stretch) }, kind });
}

int numberEnd(Units units, int start)
{
    const int n = units.size;
    int j = start;
    const auto digitOrUnderscore = [&](int k) { return isDigit(units[k]) || units[k] == u'_'; };
    if (units[start] == u'0' && start + 1 < n
        && std::u16string_view(u"xXbBoO").find(units[start + 1]) != std::u16string_view::npos) {
        // Binary and octal take the hexadecimal digit class too, so "0b12" stays one number.
        j = start + 2;
        while (j < n && (isHexDigit(units[j]) || units[j] == u'_'))
            ++j;
    } else {
        while (j < n && digitOrUnderscore(j))
            ++j;
        // The dot belongs to the number only with a digit behind it, so "1..5" ends after "1" and
        // a range operator or member access stays outside.
        if (j + 1 < n && units[j] == u'.' && isDigit(units[j + 1])) {
            ++j;
            while (j < n && digitOrUnderscore(j))
                ++j;
        }
        if (j < n && (units[j] == u'e' || units[j] == u'E')) {
            // k looks ahead while j stays at the "e" until a digit proves the exponent. In "2e-x"
            // none follows, so j does not move and the suffix loop below takes just the "e".
            int k = j + 1;
            if (k < n && (units[k] == u'-' || units[k] == u'+'))
                k = j + 2;
            if (k < n && isDigit(units[k])) {
                while (k < n && isDigit(units[k]))
                    ++k;
                j = k;
            }
        }
    }
    while (j < n && (isLetter(units[j]) || units[j] == u'_'))
        ++j;
    return j;
}

std::optional<char16_t> nextChar(Units units, int index, LineCrossing crossing)
{
    for (int i = index; i < units.size; ++i) {
        const char16_t c = units[i];
        // When staying on the line, a line feed is itself the answer; nothing is returned only
        // when the text runs out.
        if (isBlank(c) || (c == u'\n' && crossing == LineCrossing::CrossLines))
            continue;
        return c;
    }
    return std::nullopt;
}

bool matches(Units units, int index, std::u16string_view marker)
{
    // The length is checked before the view is formed, so a marker that would reach past the end
    // of the text is never read.
    if (marker.empty() || index + int(marker.size()) > units.size)
        return false;
    return units.view(index, index + int(marker.size())) == marker;
}

std::optional<int> find(Units units, int index, std::u16string_view marker)
{
    if (index >= units.size)
        return std::nullopt;
    const std::size_t at = units.view(index, units.size).find(marker);
    if (at == std::u16string_view::npos)
        return std::nullopt;
    return index + int(at);
}

int lineEnd(Units units, int index)
{
    const char16_t* const stop = units.data + units.size;
    return int(std::find(units.data + index, stop, u'\n') - units.data);
}

std::optional<int> slashComment(Units units, int index, Emitter& out)
{
    if (index + 1 >= units.size || units[index] != u'/')
        return std::nullopt;
    if (units[index + 1] == u'*') {
        const std::optional<int> close = find(units, index + 2, u"*/");
        const int end = close ? *close + 2 : units.size;
        out.add(index, end, TokenKind::Comment);
        return end;
    }
    if (units[index + 1] == u'/') {
        const int end = lineEnd(units, index);
        out.add(index, end, TokenKind::Comment);
        return end;
    }
    return std::nullopt;
}

QuotedString readQuoted(Units units, int open, QuoteSpan span)
{
    const char16_t quote = units[open];
    const bool singleLine = span == QuoteSpan::SingleLine;
    const int n = units.size;
    int j = open + 1;
    while (j < n) {
        const char16_t c = units[j];
        // An escaped line feed is not skipped on a single line, so a backslash at the line's end
        // cannot carry the string into the next one.
        if (c == u'\\' && j + 1 < n && !(singleLine && units[j + 1] == u'\n')) {
            j += 2;
        } else if (c == quote) {
            // In 'it''s' the quote at 3 is followed by another, so reading resumes at 5 and the
            // string closes at 6, giving end 7. The empty string "" still closes at once, as no
            // third quote follows.
            if (singleLine && j + 1 < n && units[j + 1] == quote) {
                j += 2;
                continue;
            }
            return { j + 1, true };
        } else if (singleLine && c == u'\n') {
            return { j, false };
        } else {
            ++j;
        }
    }
    return { n, false };
}

int addQuotedOnLine(Units units, int open, int lineStop, Emitter& out)
{
    // A string left open is coloured as well, up to its line feed or lineStop, whichever comes
    // first.
    const int end = std::min(readQuoted(units, open, QuoteSpan::SingleLine).end, lineStop);
    out.add(open, end, TokenKind::String);
    return end;
}

std::u16string_view lowerCased(std::u16string_view word, std::u16string& buffer)
{
    bool ascii = true;
    bool upper = false;
    for (const char16_t c : word) {
        ascii = ascii && c < 128;
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    // The common case returns word itself and leaves buffer untouched. Otherwise the result views
    // buffer, so it holds only until buffer is next changed.
    if (ascii && !upper)
        return word;
    if (ascii) {
        buffer.assign(word);
        for (char16_t& c : buffer) {
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
        }
        return buffer;
    }
    // Words with other than ASCII letters take this path even when already lower case, and the
    // result may differ in length from word.
    const QString lower = QStringView(word.data(), qsizetype(word.size())).toString().toLower();
    buffer.assign(reinterpret_cast<const char16_t*>(lower.utf16()), std::size_t(lower.size()));
    return buffer;
}

bool isOneOfLowerCased(std::u16string_view word, std::initializer_list<std::u16string_view> choices,
    std::u16string& buffer)
{
    // The choices are compared as they stand, so they must be written in lower case.
    const std::u16string_view lower = lowerCased(word, buffer);
    return std::ranges::find(choices, lower) != choices.end();
}

WordTable::WordTable(WordTexts keywords, WordTexts types, WordTexts literals)
{
    add(keywords, Keyword);
    add(types, Type);
    add(literals, Literal);
}

void WordTable::add(WordTexts texts, Class wordClass)
{
    for (const std::u16string_view text : texts) {
        std::size_t start = 0;
        while (start < text.size()) {
            // Words are separated by spaces or line feeds, and a run of these yields empty pieces
            // that are skipped: "if  for" adds "if" and "for" and raises m_longest to 3 at least.
            std::size_t stop = text.find_first_of(u" \n", start);
            if (stop == std::u16string_view::npos)
                stop = text.size();
            if (stop > start) {
                // Classes are merged rather than replaced, so a word listed under several classes
                // keeps them all.
                m_classes[text.substr(start, stop - start)] |= wordClass;
                m_longest = std::max(m_longest, stop - start);
            }
            start = stop + 1;
        }
    }
}

} // namespace wendroft::syntax
