/*
 * Colours YAML one line at a time and carries no state from line to line, so a string left open
 * ends with its line. A filled line is a comment, a document marker, or list dashes followed by an
 * optional key and a value. key() answers where the value starts, and value() walks on from there
 * to the line's end. When there is no key, that answer is the unchanged start, so the same text is
 * then read as a value.
 */
#include "Editor/Theme/SyntaxScanning.h"

namespace wendroft::syntax {

namespace {

constexpr bool endsPlainWord(char16_t c)
{
    return isBlank(c) || c == u',' || c == u'}' || c == u']';
}

class YamlScanner
{
public:
    YamlScanner(Units units, Emitter& out)
        : m_units(units)
        , m_out(out)
    { }

    void run()
    {
        forEachFilledLine(m_units, [this](int first, int end) { line(first, end); });
    }

private:
    void line(int p, int end)
    {
        if (m_units[p] == u'#') {
            m_out.add(p, end, TokenKind::Comment);
            return;
        }
        // The test for the line's end comes first, because the unit at p + 3 may lie past the
        // text. A longer run such as "----" is no marker.
        if (matches(m_units, p, u"---") && (p + 3 == end || isBlank(m_units[p + 3]))) {
            m_out.add(p, p + 3, TokenKind::Meta);
            return;
        }
        // Nested items such as "- - a: 1" lose all their dashes here, so the key starts at "a". A
        // dash with no blank behind it stays, which leaves "-5" whole for value().
        while (p + 1 < end && m_units[p] == u'-' && isBlank(m_units[p + 1])) {
            p += 2;
            while (p < end && isBlank(m_units[p]))
                ++p;
        }
        if (p < end)
            value(key(p, end), end);
    }

    // Emits the key at p, if any; answers where the value starts.
    int key(int p, int end)
    {
        if (isQuote(m_units[p])) {
            const QuotedString quoted = readQuoted(m_units, p, QuoteSpan::SingleLine);
            // A quoted text is a key only if the colon touches its closing quote: "a": 1 gives a
            // property of three units and a value from index 4. Otherwise nothing is emitted and
            // value() colours it as a string.
            if (!quoted.closed || quoted.end >= end || m_units[quoted.end] != u':')
                return p;
            m_out.add(p, quoted.end, TokenKind::Property);
            return quoted.end + 1;
        }
        for (int k = p; k < end; ++k) {
            // A "#" after a blank opens a comment, so in "a # b: c" the colon behind it must not
            // make a key.
            if (m_units[k] == u'#' && k > p && isBlank(m_units[k - 1]))
                return p;
            if (m_units[k] == u':' && (k + 1 == end || isBlank(m_units[k + 1]))) {
                if (k == p)
                    return p;
                m_out.add(p, k, TokenKind::Property);
                return k + 1;
            }
        }
        return p;
    }

    void value(int start, int end)
    {
        int v = start;
        while (v < end) {
            const char16_t c = m_units[v];
            if (c == u'!' || c == u'&' || c == u'*') {
                int stop = v + 1;
                while (stop < end && !isBlank(m_units[stop]))
                    ++stop;
                m_out.add(v, stop, TokenKind::Meta);
                v = stop;
            } else if (isQuote(c)) {
                v = addQuotedOnLine(m_units, v, end, m_out);
            } else if (c == u'#' && (v == start || isBlank(m_units[v - 1]))) {
                m_out.add(v, end, TokenKind::Comment);
                return;
            } else if (isDigit(c) || (c == u'-' && v + 1 < end && isDigit(m_units[v + 1]))) {
                v = number(v, end);
            } else if (isLetter(c) || c == u'~') {
                // The word is taken whole before it is compared, so "true" inside "trueish" is not
                // coloured. Flow punctuation ends it, so "[true, no]" yields two literals.
                int stop = v + 1;
                while (stop < end && !endsPlainWord(m_units[stop]))
                    ++stop;
                if (isOneOfLowerCased(m_units.view(v, stop),
                        { u"true", u"false", u"null", u"yes", u"no", u"on", u"off", u"~" },
                        m_lowerBuffer))
                    m_out.add(v, stop, TokenKind::Literal);
                v = stop;
            } else {
                ++v;
            }
        }
    }

    // A number only when it stands alone ("8080", "-1.5", not "2024-01-31"). Every later start
    // inside a refused candidate would end at the same unit and be refused too, so the scan
    // skips past it.
    int number(int v, int end)
    {
        int stop = v + 1;
        while (stop < end
            && (isDigit(m_units[stop]) || m_units[stop] == u'_' || m_units[stop] == u'.'))
            ++stop;
        if (stop == end || endsPlainWord(m_units[stop]))
            m_out.add(v, stop, TokenKind::Number);
        return stop;
    }

    Units m_units;
    Emitter& m_out;
    // Scratch space for lower-casing, kept between words so its storage can be reused; its content
    // means nothing from one call to the next.
    std::u16string m_lowerBuffer;
};

} // namespace

void scanYAML(Units units, Emitter& out)
{
    YamlScanner(units, out).run();
}

} // namespace wendroft::syntax
