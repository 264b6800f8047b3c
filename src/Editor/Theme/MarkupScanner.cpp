#include "Editor/Theme/SyntaxScanning.h"

namespace wendroft::syntax {

namespace {

constexpr bool isNameUnit(char16_t c)
{
    return isDigit(c) || isLetter(c) || c == u'#' || c == u'-' || c == u'.' || c == u':'
        || c == u'@' || c == u'_';
}

// "&amp;", "&#160;": one to nine letters, digits or "#" closed by ";".
std::optional<int> entity(Units units, int i, Emitter& out)
{
    constexpr int kLongestName = 9;
    const int n = units.size;
    int end = i + 1;
    // Stop after nine name units: a tenth is then no ";", so longer names are refused.
    while (end < n && end - i <= kLongestName
        && (isLetter(units[end]) || isDigit(units[end]) || units[end] == u'#'))
        ++end;
    if (end == i + 1 || end >= n || units[end] != u';')
        return std::nullopt;
    out.add(i, end + 1, TokenKind::Meta);
    return end + 1;
}

// The attributes after a tag's name, up to and including the tag's end; they may span lines.
int attributes(Units units, int j, Emitter& out)
{
    const int n = units.size;
    while (j < n) {
        const char16_t c = units[j];
        if (isQuote(c)) {
            const std::optional<int> close = find(units, j + 1, std::u16string_view(&c, 1));
            const int end = close ? *close + 1 : n;
            out.add(j, end, TokenKind::String);
            j = end;
        } else if (isNameUnit(c)) {
            int end = j + 1;
            while (end < n && isNameUnit(units[end]))
                ++end;
            out.add(j, end, TokenKind::Property);
            j = end;
        } else if (c == u'>') {
            out.add(j, j + 1, TokenKind::Tag);
            return j + 1;
        } else if (c == u'/' && j + 1 < n && units[j + 1] == u'>') {
            out.add(j, j + 2, TokenKind::Tag);
            return j + 2;
        } else {
            ++j;
        }
    }
    return n;
}

// A start or end tag at the "<" at i, or nothing when no name follows.
std::optional<int> tag(Units units, int i, Emitter& out)
{
    const int n = units.size;
    const int nameStart = i + 1 < n && units[i + 1] == u'/' ? i + 2 : i + 1;
    int nameEnd = nameStart;
    while (nameEnd < n && isNameUnit(units[nameEnd]))
        ++nameEnd;
    if (nameEnd == nameStart)
        return std::nullopt;
    out.add(i, nameEnd, TokenKind::Tag);
    return attributes(units, nameEnd, out);
}

} // namespace

void scanMarkup(Units units, Emitter& out)
{
    const int n = units.size;
    int i = 0;
    while (i < n) {
        const char16_t c = units[i];
        std::optional<int> next;
        if (matches(units, i, u"<!--")) {
            const std::optional<int> close = find(units, i + 4, u"-->");
            next = close ? *close + 3 : n;
            out.add(i, *next, TokenKind::Comment);
        } else if (c == u'&') {
            next = entity(units, i, out);
        } else if (c == u'<' && i + 1 < n && (units[i + 1] == u'!' || units[i + 1] == u'?')) {
            const std::optional<int> close = find(units, i + 2, u">");
            next = close ? *close + 1 : n;
            out.add(i, *next, TokenKind::Meta);
        } else if (c == u'<') {
            next = tag(units, i, out);
        }
        i = next.value_or(i + 1);
    }
}

} // namespace wendroft::syntax
