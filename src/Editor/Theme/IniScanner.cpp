/*
 * Colours INI text one line at a time, so nothing opened on a line reaches into the next. line()
 * sorts a line into comment, section header or key with value, and value() walks what follows the
 * separator. A line without a separator is treated as a value from its first unit.
 */
#include "Editor/Theme/SyntaxScanning.h"

namespace wendroft::syntax {

namespace {

class IniScanner
{
public:
    IniScanner(Units units, Emitter& out)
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
        const char16_t first = m_units[p];
        if (first == u'#' || first == u';') {
            m_out.add(p, end, TokenKind::Comment);
            return;
        }
        if (first == u'[') {
            m_out.add(p, end, TokenKind::Type);
            return;
        }
        // The first of the two separators splits the line: "a=b:c" has the key "a" and the value
        // "b:c".
        int separator = p;
        while (separator < end && m_units[separator] != u':' && m_units[separator] != u'=')
            ++separator;
        if (separator == end) {
            value(p, end);
            return;
        }
        int keyEnd = separator;
        while (keyEnd > p && isBlank(m_units[keyEnd - 1]))
            --keyEnd;
        m_out.add(p, keyEnd, TokenKind::Property);
        value(separator + 1, end);
    }

    void value(int start, int end)
    {
        int v = start;
        while (v < end) {
            const char16_t c = m_units[v];
            // "#" opens a comment at any unquoted place, but ";" not as the value's first unit:
            // "a=;b" has no comment, "a= ;b" has one.
            if (c == u'#' || (c == u';' && v > start)) {
                m_out.add(v, end, TokenKind::Comment);
                return;
            }
            if (isQuote(c)) {
                v = addQuotedOnLine(m_units, v, end, m_out);
            } else if (isDigit(c) || (c == u'-' && v + 1 < end && isDigit(m_units[v + 1]))) {
                // numberEnd() is not told where the line ends, so its result is capped here.
                const int stop = std::min(numberEnd(m_units, c == u'-' ? v + 1 : v), end);
                m_out.add(v, stop, TokenKind::Number);
                v = std::max(stop, v + 1);
            } else if (isLetter(c)) {
                int stop = v + 1;
                // Takes the whole run of letters, so "online" is not read as "on".
                while (stop < end && isLetter(m_units[stop]))
                    ++stop;
                if (isOneOfLowerCased(m_units.view(v, stop),
                        { u"true", u"false", u"yes", u"no", u"on", u"off", u"null" },
                        m_lowerBuffer))
                    m_out.add(v, stop, TokenKind::Literal);
                v = stop;
            } else {
                ++v;
            }
        }
    }

    Units m_units;
    Emitter& m_out;
    std::u16string m_lowerBuffer;
};

} // namespace

void scanINI(Units units, Emitter& out)
{
    IniScanner(units, out).run();
}

} // namespace wendroft::syntax
