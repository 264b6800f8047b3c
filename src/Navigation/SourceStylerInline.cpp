/*
 * Paints the inline Markdown of one line. styleInline builds an InlineScan over the line and runs
 * its passes in turn; a pass looks for its openers from the left, finds the end of the construct,
 * paints through LinePainter and flags units in m_consumed. Those flags are the link between the
 * passes: later ones leave a taken unit alone, which is why the order of the passes matters.
 * Positions count from the start of the line, and LinePainter adds the line's place in the
 * storage.
 */
#include "Navigation/SourceStylerInline.h"

#include "Appearance/Palette.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <vector>

namespace wendroft::SourceStyler {

void LinePainter::colour(TextRange range, const DynamicColorPtr& colour) const
{
    // Callers may compute an empty range, as for the text of "[](a)", so nothing is set for length
    // 0.
    if (range.length > 0)
        m_storage.addAttribute(kForegroundColorAttribute, colour, located(range));
}

void LinePainter::marker(TextRange range) const
{
    colour(range, Palette::textTertiary());
}

void LinePainter::font(TextRange range, const QFont& font) const
{
    if (range.length > 0)
        m_storage.addAttribute(kFontAttribute, font, located(range));
}

void LinePainter::strikethrough(TextRange range) const
{
    if (range.length > 0)
        m_storage.addAttribute(kStrikethroughStyleAttribute, 1, located(range));
}

void LinePainter::background(TextRange range, const DynamicColorPtr& colour) const
{
    if (range.length > 0)
        m_storage.addAttribute(kBackgroundColorAttribute, colour, located(range));
}

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Keeps "_" and "__" from acting inside words.
bool isWordUnit(QChar c)
{
    // Units above 0x7F count as word units whatever they are, dashes and halves of surrogate pairs
    // included. "_" itself does not.
    const char16_t u = c.unicode();
    return u > 0x7F || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')
        || (u >= u'A' && u <= u'Z');
}

enum class PairEffect { Strong, Strikethrough, Highlight };

// The scan of one line. consumed holds one flag per unit: a unit some rule styled is taken.
class InlineScan
{
public:
    // The flags cover the whole line, also the part before from, so the same index serves units
    // and flags. paint is kept by reference and must outlive the scan.
    InlineScan(const LinePainter& paint, QStringView units, int from, QFont::Weight weight)
        : m_paint(paint)
        , m_units(units)
        , m_n(int(units.size()))
        , m_from(from)
        , m_weight(weight)
        , m_consumed(units.size(), false)
    { }

    void codeSpans();
    void links();
    void anglesAndAddresses();
    void pairs(QChar delimiter, PairEffect effect);
    void emphasis(QChar delimiter);

private:
    QChar at(int i) const { return m_units[i]; }
    bool isFree(int i) const { return !m_consumed[size_t(i)]; }
    // Stops at the first unit taken.
    bool isFree(int start, int end) const;
    void consume(int start, int end);
    int runLength(int i) const;
    std::optional<int> closingRun(int start, int length) const;
    std::optional<int> closingBracket(int open, QChar opening, QChar closing) const;
    std::optional<int> angle(int i);
    std::optional<int> address(int i);
    bool opensPair(int p, QChar delimiter) const;
    std::optional<int> closingPair(int p, QChar delimiter) const;
    bool opensEmphasis(int p, QChar delimiter) const;
    std::optional<int> closingEmphasis(int p, QChar delimiter) const;

    const LinePainter& m_paint;
    QStringView m_units;
    int m_n;
    // Also the left edge for rules that look at the unit before an opener: they do not look past
    // it.
    int m_from;
    QFont::Weight m_weight;
    std::vector<bool> m_consumed;
};

bool InlineScan::isFree(int start, int end) const
{
    for (int i = start; i < end; ++i) {
        if (!isFree(i))
            return false;
    }
    return true;
}

void InlineScan::consume(int start, int end)
{
    for (int i = start; i < end; ++i)
        m_consumed[size_t(i)] = true;
}

int InlineScan::runLength(int i) const
{
    const QChar c = at(i);
    int end = i;
    while (end < m_n && at(end) == c)
        ++end;
    return end - i;
}

// The next run of exactly length backticks from start; longer and shorter runs are passed whole.
std::optional<int> InlineScan::closingRun(int start, int length) const
{
    for (int j = start; j < m_n;) {
        if (at(j) != u'`') {
            ++j;
            continue;
        }
        const int run = runLength(j);
        if (run == length)
            return j;
        j += run;
    }
    return std::nullopt;
}

void InlineScan::codeSpans()
{
    for (int i = m_from; i < m_n;) {
        if (at(i) != u'`' || !isFree(i)) {
            ++i;
            continue;
        }
        const int k = runLength(i);
        // A run that reaches the end of the line leaves no room for a closing one, so the pass is
        // over.
        if (i + k >= m_n)
            return;
        // In "``a`b``" the single backtick at 3 is passed and the pair at 5 closes, so {2, 3} is
        // coloured as code.
        const std::optional<int> close = closingRun(i + k, k);
        if (!close) {
            // The whole run is skipped, so that its tail is not tried as a shorter opener.
            i += k;
            continue;
        }
        m_paint.marker({ i, k });
        m_paint.colour({ i + k, *close - i - k }, Palette::codeInlineText());
        m_paint.marker({ *close, k });
        // The code is taken with its backticks, so later rules find no marks in it.
        consume(i, *close + k);
        i = *close + k;
    }
}

// The unit that brings the depth opened at open back to zero; a backslash skips the next unit.
std::optional<int> InlineScan::closingBracket(int open, QChar opening, QChar closing) const
{
    // The unit at open must be opening itself, which lifts the depth to 1: for "[a[b]c]" from 0
    // the answer is 6, not 4.
    int depth = 0;
    for (int j = open; j < m_n; ++j) {
        if (at(j) == u'\\') {
            ++j;
        } else if (at(j) == opening) {
            ++depth;
        } else if (at(j) == closing && --depth == 0) {
            return j;
        }
    }
    return std::nullopt;
}

void InlineScan::links()
{
    for (int i = m_from; i < m_n;) {
        if (at(i) != u'[' || !isFree(i)) {
            ++i;
            continue;
        }
        const std::optional<int> textEnd = closingBracket(i, u'[', u']');
        if (!textEnd || *textEnd + 2 >= m_n || at(*textEnd + 1) != u'(') {
            // Moves on by one unit only, so a link further in is still found: in "[a [b](c)" the
            // bracket at 0 never closes and the one at 3 matches.
            ++i;
            continue;
        }
        const std::optional<int> end = closingBracket(*textEnd + 1, u'(', u')');
        if (!end || !isFree(i, *end + 1)) {
            ++i;
            continue;
        }
        if (i - 1 >= m_from && at(i - 1) == u'!')
            m_paint.marker({ i - 1, 1 });
        m_paint.marker({ i, 1 });
        m_paint.colour({ i + 1, *textEnd - i - 1 }, Palette::brand());
        m_paint.marker({ *textEnd, *end + 1 - *textEnd });
        consume(i, *end + 1);
        i = *end + 1;
    }
}

// "<...>": an address in the link colour, a tag or comment as a marker, anything else left
// alone; the units are taken in all three cases. Answers where scanning resumes.
std::optional<int> InlineScan::angle(int i)
{
    const int close = int(m_units.indexOf(u'>', i + 1));
    // Refusing "<>" also guarantees that inside has a first unit to test below.
    if (close < 0 || close == i + 1 || !isFree(i, close + 1))
        return std::nullopt;
    const QStringView inside = m_units.mid(i + 1, close - i - 1);
    const TextRange whole { i, close + 1 - i };
    if (inside.startsWith(u"http") || inside.startsWith(u"mailto:"))
        m_paint.colour(whole, Palette::brand());
    else if (inside.front().isLetter() || inside.front() == u'/' || inside.front() == u'!')
        m_paint.marker(whole);
    // Taken even when left uncoloured, as for "<3 a>", so that "_" or "*" between the angles is
    // not read as emphasis.
    consume(i, close + 1);
    return close + 1;
}

std::optional<int> InlineScan::address(int i)
{
    if (m_n - i < 9)
        return std::nullopt;
    const QString scheme = m_units.mid(i, 8).toString().toLower();
    if (!scheme.startsWith(u"http://") && !scheme.startsWith(u"https://"))
        return std::nullopt;
    // Not after "A" through "z" (which takes in "[", "\", "]", "^", "_" and the backtick).
    if (i > m_from && at(i - 1).unicode() >= 65 && at(i - 1).unicode() <= 122)
        return std::nullopt;
    // Stopping at ")" and ">" keeps a bracket around the address out of it; other punctuation is
    // included.
    int end = i;
    while (end < m_n && at(end) != u'\t' && at(end) != u' ' && at(end) != u')' && at(end) != u'>')
        ++end;
    if (!isFree(i, end))
        return std::nullopt;
    m_paint.colour({ i, end - i }, Palette::brand());
    consume(i, end);
    return end;
}

void InlineScan::anglesAndAddresses()
{
    for (int i = m_from; i < m_n;) {
        std::optional<int> next;
        if (isFree(i) && at(i) == u'<')
            next = angle(i);
        else if (isFree(i) && (at(i) == u'h' || at(i) == u'H'))
            next = address(i);
        i = next.value_or(i + 1);
    }
}

bool InlineScan::opensPair(int p, QChar d) const
{
    // p + 1 is inside the line by the loop in pairs, and p + 2 by the last test: the shortest
    // pair, "**a**", fills five units.
    if (at(p) != d || at(p + 1) != d || !isFree(p) || !isFree(p + 1) || m_n - p < 5)
        return false;
    // In "***a**" position 0 is refused because a third "*" follows, and the pair opens at 1.
    const QChar next = at(p + 2);
    if (isSpaceOrTab(next) || next == d)
        return false;
    return d != u'_' || p == m_from || !isWordUnit(at(p - 1));
}

std::optional<int> InlineScan::closingPair(int p, QChar d) const
{
    for (int q = p + 3; q + 1 < m_n; ++q) {
        if (at(q) != d || at(q + 1) != d || !isFree(q) || !isFree(q + 1))
            continue;
        const QChar before = at(q - 1);
        if (isSpaceOrTab(before) || before == u'\\')
            continue;
        // So "__a__b" stays plain: the "__" at 3 is followed by a word unit.
        if (d == u'_' && q + 2 < m_n && isWordUnit(at(q + 2)))
            continue;
        return q;
    }
    return std::nullopt;
}

void InlineScan::pairs(QChar d, PairEffect effect)
{
    for (int p = m_from; p + 1 < m_n;) {
        if (!opensPair(p, d)) {
            ++p;
            continue;
        }
        const std::optional<int> q = closingPair(p, d);
        if (!q) {
            p += 2;
            continue;
        }
        const TextRange content { p + 2, *q - p - 2 };
        m_paint.marker({ p, 2 });
        switch (effect) {
        case PairEffect::Strong:
            m_paint.font(content, m_paint.fonts().bold);
            break;
        case PairEffect::Strikethrough:
            m_paint.strikethrough(content);
            break;
        case PairEffect::Highlight:
            m_paint.background(content, Palette::highlightBackground());
            break;
        }
        m_paint.marker({ *q, 2 });
        // Only the delimiters are taken. The content stays free, so that in "~~a *b* c~~" the
        // emphasis inside is still found.
        consume(p, p + 2);
        consume(*q, *q + 2);
        p = *q + 2;
    }
}

bool InlineScan::opensEmphasis(int p, QChar d) const
{
    if (at(p) != d || !isFree(p) || p + 1 >= m_n)
        return false;
    const QChar next = at(p + 1);
    if (isSpaceOrTab(next) || next == d)
        return false;
    return d != u'_' || p == m_from || !isWordUnit(at(p - 1));
}

// A doubled delimiter is passed together, so "**a **" holds no emphasis while "**a*" does.
std::optional<int> InlineScan::closingEmphasis(int p, QChar d) const
{
    for (int q = p + 2; q < m_n; ++q) {
        // Marks taken by pairs are passed here: in "*a **b** c*" the opener at 0 closes at 10.
        if (at(q) != d || !isFree(q))
            continue;
        if (q + 1 < m_n && at(q + 1) == d) {
            ++q;
            continue;
        }
        const QChar before = at(q - 1);
        if (isSpaceOrTab(before) || before == u'\\')
            continue;
        if (d == u'_' && q + 1 < m_n && isWordUnit(at(q + 1)))
            continue;
        return q;
    }
    return std::nullopt;
}

void InlineScan::emphasis(QChar d)
{
    for (int p = m_from; p < m_n;) {
        if (!opensEmphasis(p, d)) {
            ++p;
            continue;
        }
        const std::optional<int> q = closingEmphasis(p, d);
        if (!q) {
            ++p;
            continue;
        }
        m_paint.marker({ p, 1 });
        // m_weight is bold in a heading, which gives the bold italic font there.
        m_paint.font({ p + 1, *q - p - 1 }, m_paint.fonts().italic(m_weight));
        m_paint.marker({ *q, 1 });
        consume(p, p + 1);
        consume(*q, *q + 1);
        p = *q + 1;
    }
}

} // namespace

void styleInline(const LinePainter& paint, QStringView units, int from, QFont::Weight weight)
{
    // A heading of hashes alone, or a quote with no text, arrives with from at the end of the
    // line.
    if (from >= units.size())
        return;
    InlineScan scan(paint, units, from, weight);
    // Code, links and addresses are taken first so that delimiters inside them are inert. Single
    // marks come last, when the halves of a styled "**" or "__" are already taken.
    scan.codeSpans();
    scan.links();
    scan.anglesAndAddresses();
    scan.pairs(u'*', PairEffect::Strong);
    scan.pairs(u'_', PairEffect::Strong);
    scan.pairs(u'~', PairEffect::Strikethrough);
    scan.pairs(u'=', PairEffect::Highlight);
    scan.emphasis(u'*');
    scan.emphasis(u'_');
}

} // namespace wendroft::SourceStyler
