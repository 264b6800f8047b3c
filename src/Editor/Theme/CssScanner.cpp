/*
 * Colours CSS source in one pass from left to right, without building a tree. At each index the
 * scanner tries its readers in a fixed order; one that recognises something emits a token if it
 * has a kind for it and returns the index after it, otherwise the next one is tried. Brace depth,
 * parenthesis depth and whether a property name may come next are kept along the way, and they
 * decide whether a plain word is a selector, property or function. Where a name could be either a
 * nested selector or a declaration, BlockOpenProbe looks ahead.
 */
#include "Editor/Theme/SyntaxScanning.h"

namespace wendroft::syntax {

namespace {

constexpr bool isNameUnit(char16_t c)
{
    return isDigit(c) || isLetter(c) || c == u'-' || c == u'_' || c > 127;
}
constexpr bool isPrefixUnit(char16_t c)
{
    return c == u'#' || c == u'&' || c == u'*' || c == u'.' || c == u':';
}

// Whether a "{" comes before any ";" or "}" from an index on: a selector rather than a
// declaration. The scanner asks at rising indices, so one look serves every index up to the
// unit it found; that keeps a long block of plain words linear.
class BlockOpenProbe
{
public:
    explicit BlockOpenProbe(Units units)
        : m_units(units)
    { }

    bool nextIsBlockOpen(int from)
    {
        // The unit at m_found is the first delimiter after m_from, so it is also the first for any
        // index between them. In "a b {" a question from 1 finds 4, and one from 3 reuses it.
        // Starting m_found at -1 forces a scan on the first question.
        if (from < m_from || from > m_found) {
            m_found = from;
            while (m_found < m_units.size && m_units[m_found] != u'{' && m_units[m_found] != u';'
                && m_units[m_found] != u'}')
                ++m_found;
        }
        m_from = from;
        return m_found < m_units.size && m_units[m_found] == u'{';
    }

private:
    Units m_units;
    int m_from = 0;
    int m_found = -1;
};

class CssScanner
{
public:
    CssScanner(Units units, Emitter& out)
        : m_units(units)
        , m_out(out)
        , m_probe(units)
    { }

    void run()
    {
        const int n = m_units.size;
        int i = 0;
        while (i < n) {
            std::optional<int> next = structure(i);
            if (!next && isQuote(m_units[i])) {
                next = readQuoted(m_units, i, QuoteSpan::SingleLine).end;
                m_out.add(i, *next, TokenKind::String);
            }
            if (!next)
                next = important(i);
            if (!next && m_units[i] == u'/')
                next = slashComment(m_units, i, m_out);
            if (!next)
                next = atRule(i);
            // Must come before word, which would also accept digits and "#". Outside braces and
            // parentheses it is skipped, so "#fff" there is read as a selector.
            if (!next && (m_depth > 0 || m_parens > 0))
                next = value(i);
            if (!next)
                next = word(i);
            // A unit that no reader takes is stepped over, so the loop moves on past spaces and
            // stray punctuation.
            i = next.value_or(i + 1);
        }
    }

private:
    std::optional<int> structure(int i)
    {
        switch (m_units[i]) {
        case u'{':
            ++m_depth;
            m_expectProperty = true;
            break;
        // Depth is held at 0 so that an extra "}" cannot upset the blocks after it. Closing a
        // nested block leaves the outer one ready for another property.
        case u'}':
            m_depth = std::max(m_depth - 1, 0);
            m_expectProperty = m_depth > 0;
            break;
        case u';':
            m_expectProperty = m_depth > 0;
            break;
        case u'(':
            ++m_parens;
            break;
        case u')':
            m_parens = std::max(m_parens - 1, 0);
            break;
        default:
            return std::nullopt;
        }
        return i + 1;
    }

    std::optional<int> important(int i)
    {
        if (m_units[i] != u'!')
            return std::nullopt;
        int end = i + 1;
        while (end < m_units.size && isLetter(m_units[end]))
            ++end;
        if (end == i + 1)
            return std::nullopt;
        m_out.add(i, end, TokenKind::Keyword);
        return end;
    }

    std::optional<int> atRule(int i)
    {
        if (m_units[i] != u'@' || i + 1 >= m_units.size || !isLetter(m_units[i + 1]))
            return std::nullopt;
        int end = i + 1;
        while (end < m_units.size && isNameUnit(m_units[end]))
            ++end;
        m_out.add(i, end, TokenKind::Meta);
        return end;
    }

    // Numbers with their units ("12px", "50%") and hexadecimal colours.
    std::optional<int> value(int i)
    {
        const int n = m_units.size;
        const char16_t c = m_units[i];
        if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(m_units[i + 1]))) {
            int end = numberEnd(m_units, c == u'.' ? i + 1 : i);
            if (end < n && m_units[end] == u'%')
                ++end;
            // At least one unit is consumed whatever numberEnd returns, so the caller moves
            // forward.
            end = std::max(end, i + 1);
            m_out.add(i, end, TokenKind::Number);
            return end;
        }
        if (c != u'#' || i + 1 >= n || !isHexDigit(m_units[i + 1]))
            return std::nullopt;
        constexpr int kLongestColour = 9;
        int end = i + 1;
        // The limit counts the "#", and the loop may go one unit past it: nine digits give a
        // length of 10, which is refused rather than cut to a valid colour.
        while (end < n && end - i <= kLongestColour && isHexDigit(m_units[end]))
            ++end;
        const int length = end - i;
        // Lengths include the "#", so these are 3, 4, 6 or 8 digits. In "#add-button" the first
        // three letters are hexadecimal, but the "-" after them shows it is a name. Then only the
        // "#" is passed over and the rest is scanned on the next turn.
        if ((length == 4 || length == 5 || length == 7 || length == 9)
            && (end == n || !isNameUnit(m_units[end]))) {
            m_out.add(i, end, TokenKind::Number);
            return end;
        }
        return i + 1;
    }

    std::optional<int> word(int i)
    {
        const int n = m_units.size;
        const bool hasPrefix = isPrefixUnit(m_units[i]);
        if (!hasPrefix && !isNameUnit(m_units[i]))
            return std::nullopt;
        int nameStart = i;
        if (hasPrefix) {
            nameStart = i + 1;
            // A second prefix unit is allowed for forms such as "::before" and "&:hover".
            if (nameStart < n && isPrefixUnit(m_units[nameStart]))
                ++nameStart;
        }
        int nameEnd = nameStart;
        while (nameEnd < n && isNameUnit(m_units[nameEnd]))
            ++nameEnd;
        // Prefix units without a name, such as the colon in "color: red", are passed over without
        // a token.
        if (nameEnd == nameStart)
            return nameStart;
        const std::optional<char16_t> next = nextChar(m_units, nameEnd, LineCrossing::CrossLines);
        if (const std::optional<TokenKind> kind = classify(nameEnd, hasPrefix, next))
            m_out.add(i, nameEnd, *kind);
        return nameEnd;
    }

    std::optional<TokenKind> classify(int nameEnd, bool hasPrefix, std::optional<char16_t> next)
    {
        if (m_depth == 0 && m_parens == 0)
            return TokenKind::Tag;
        // In "@media (min-width: 600px)" this makes min-width a property even though no block is
        // open.
        if (m_parens > 0) {
            if (next == u'(')
                return TokenKind::Function;
            if (!hasPrefix && next == u':')
                return TokenKind::Property;
            return std::nullopt;
        }
        // Inside a block, "a:hover {" and "color: red;" both start with a name and a colon. The
        // probe meets "{" first in one and ";" in the other, giving a tag and a property. After a
        // property the flag stays off until the next ";" or brace, so words in the value are not
        // taken for properties.
        if (!hasPrefix && m_expectProperty && next == u':') {
            if (m_probe.nextIsBlockOpen(nameEnd))
                return TokenKind::Tag;
            m_expectProperty = false;
            return TokenKind::Property;
        }
        // Asked before the function test, so ":not(" in a nested selector is coloured as a
        // selector.
        if (m_probe.nextIsBlockOpen(nameEnd))
            return TokenKind::Tag;
        if (next == u'(')
            return TokenKind::Function;
        return std::nullopt;
    }

    Units m_units;
    Emitter& m_out;
    BlockOpenProbe m_probe;
    int m_depth = 0;
    int m_parens = 0;
    bool m_expectProperty = false;
};

} // namespace

// Each call starts with fresh depths, so the units should begin outside any block.
void scanCSS(Units units, Emitter& out)
{
    CssScanner(units, out).run();
}

} // namespace wendroft::syntax
