/*
 * Colours source text in one left-to-right pass steered by a LanguageDefinition. At each position
 * run() tries the rule methods in a fixed order; the first that applies reports its range to the
 * Emitter and returns where to resume, so the inside of a comment or string is not scanned again.
 * That order settles overlaps, since one unit can open several constructs. Blanks and line feeds
 * are skipped before the rules, and a unit no rule takes is stepped over alone.
 */
#include "Editor/Theme/LanguageDefinition.h"
#include "Editor/Theme/SyntaxScanning.h"

#include <QChar>

#include <bitset>

namespace wendroft::syntax {

namespace {

// Units above 127 count as name units without a Unicode lookup, which also keeps both halves of a
// surrogate pair in one word.
constexpr bool isNameStart(char16_t c)
{
    return isLetter(c) || c == u'_' || c == u'$' || c > 127;
}
constexpr bool isNameChar(char16_t c)
{
    return isNameStart(c) || isDigit(c);
}

bool hasLowerCaseLetter(std::u16string_view word)
{
    for (std::size_t k = 0; k < word.size(); ++k) {
        // Half a surrogate pair has no case, so a pair is joined into its code point before the
        // test.
        char32_t code = word[k];
        if (QChar::isHighSurrogate(code) && k + 1 < word.size()
            && QChar::isLowSurrogate(word[k + 1])) {
            code = QChar::surrogateToUcs4(word[k], word[k + 1]);
            ++k;
        }
        if (QChar::isLower(code))
            return true;
    }
    return false;
}

// One pass of the keyword scanner. Each rule answers where the scan goes on when it applies
// (the end of the text when its construct runs to the end), or nothing when it does not.
class GenericScanner
{
public:
    GenericScanner(Units units, const LanguageDefinition& language, Emitter& out)
        : m_units(units)
        , m_language(language)
        , m_out(out)
    {
        // The markers must not be empty, as front() needs a first unit, and that unit must be
        // below 128, or set() throws.
        for (const BlockComment& marker : language.blockComments)
            m_commentStarts.set(marker.open.front());
        for (const std::u16string_view marker : language.lineComments)
            m_commentStarts.set(marker.front());
    }

    void run()
    {
        const int n = m_units.size;
        bool lineStart = true;
        int i = 0;
        while (i < n) {
            const char16_t c = m_units[i];
            if (c == u'\n') {
                lineStart = true;
                ++i;
                continue;
            }
            if (isBlank(c)) {
                ++i;
                continue;
            }
            std::optional<int> next;
            // The size test comes first because test() throws for a position of 128 or more.
            if (c < m_commentStarts.size() && m_commentStarts.test(c)) {
                // Block markers go first: Lua's "--[[" also starts with its line marker "--",
                // which would end the comment with the line.
                next = blockComment(i);
                if (!next)
                    next = lineComment(i);
            }
            // Blanks leave lineStart set, so an indented "#if" still counts, while a token earlier
            // on the line clears it.
            if (!next && lineStart && c == u'#' && m_language.has(LanguageFlag::Preprocessor))
                next = toLineEnd(i, TokenKind::Meta);
            if (!next)
                next = decorator(i);
            // Has to run before word(), which accepts "$" as the start of a name.
            if (!next)
                next = variable(i);
            // Has to run before quoted(), which would claim the first of the three quotes.
            if (!next)
                next = tripleQuoted(i);
            // Has to run before quoted(): Rust lists the single quote there too, and the lifetime
            // 'a would open a string.
            if (!next)
                next = characterOrLifetime(i);
            if (!next)
                next = quoted(i);
            if (!next)
                next = number(i);
            if (!next)
                next = word(i);
            i = next.value_or(i + 1);
            lineStart = false;
        }
    }

private:
    int toLineEnd(int i, TokenKind kind)
    {
        const int end = lineEnd(m_units, i);
        m_out.add(i, end, kind);
        return end;
    }

    std::optional<int> blockComment(int i)
    {
        for (const BlockComment& marker : m_language.blockComments) {
            if (!matches(m_units, i, marker.open))
                continue;
            const std::optional<int> close
                = find(m_units, i + int(marker.open.size()), marker.close);
            const int end = close ? *close + int(marker.close.size()) : m_units.size;
            m_out.add(i, end, TokenKind::Comment);
            return end;
        }
        return std::nullopt;
    }

    std::optional<int> lineComment(int i)
    {
        for (const std::u16string_view marker : m_language.lineComments) {
            if (matches(m_units, i, marker))
                return toLineEnd(i, TokenKind::Comment);
        }
        return std::nullopt;
    }

    std::optional<int> decorator(int i)
    {
        const int n = m_units.size;
        if (m_units[i] != u'@' || !m_language.has(LanguageFlag::Decorators) || i + 1 >= n
            || !isNameStart(m_units[i + 1]))
            return std::nullopt;
        int end = i + 1;
        while (end < n && (isNameChar(m_units[end]) || m_units[end] == u'.'))
            ++end;
        m_out.add(i, end, TokenKind::Meta);
        return end;
    }

    // "${...}" stops at its brace or before the line feed. "$1", "$?" and "$@" are two units long,
    // so "$12" gives "$1" and then the number 2.
    std::optional<int> variable(int i)
    {
        const int n = m_units.size;
        if (m_units[i] != u'$' || !m_language.has(LanguageFlag::Variables) || i + 1 >= n)
            return std::nullopt;
        const char16_t d = m_units[i + 1];
        int end = i + 2;
        if (d == u'{') {
            while (end < n && m_units[end] != u'}' && m_units[end] != u'\n')
                ++end;
            if (end < n && m_units[end] == u'}')
                ++end;
        } else if (isNameStart(d)) {
            while (end < n && isNameChar(m_units[end]))
                ++end;
        } else if (!isDigit(d) && d != u'?' && d != u'@') {
            return std::nullopt;
        }
        // The looked-up text includes the "$", so a table must spell such a literal as "$true".
        const bool literal
            = m_language.words.classes(folded(m_units.view(i, end))) & WordTable::Literal;
        m_out.add(i, end, literal ? TokenKind::Literal : TokenKind::Property);
        return end;
    }

    std::optional<int> tripleQuoted(int i)
    {
        const int n = m_units.size;
        const char16_t q = m_units[i];
        if (!m_language.has(LanguageFlag::TripleQuotes) || !isQuote(q) || i + 2 >= n
            || m_units[i + 1] != q || m_units[i + 2] != q)
            return std::nullopt;
        int j = i + 3;
        int end = n;
        while (j < n) {
            if (m_units[j] == u'\\') {
                // Skips the escaped unit, so an escaped quote cannot count towards the closing
                // three. Passing n is harmless, as end already holds n.
                j += 2;
            } else if (j + 2 < n && m_units[j] == q && m_units[j + 1] == q && m_units[j + 2] == q) {
                end = j + 3;
                break;
            } else {
                ++j;
            }
        }
        m_out.add(i, end, TokenKind::String);
        return end;
    }

    std::optional<int> characterOrLifetime(int i)
    {
        const int n = m_units.size;
        if (m_units[i] != u'\'' || !m_language.has(LanguageFlag::RustLifetimes))
            return std::nullopt;
        TokenKind kind = TokenKind::String;
        int end = i + 1;
        // The closing quote decides: 'a' is a three-unit character, '\n' a four-unit one, and 'a
        // without a quote behind it a lifetime.
        if (i + 2 < n && m_units[i + 2] == u'\'' && m_units[i + 1] != u'\\') {
            end = i + 3;
        } else if (i + 3 < n && m_units[i + 1] == u'\\' && m_units[i + 3] == u'\'') {
            end = i + 4;
        } else {
            kind = TokenKind::Meta;
            while (end < n && isNameChar(m_units[end]))
                ++end;
        }
        m_out.add(i, end, kind);
        return end;
    }

    std::optional<int> quoted(int i)
    {
        const char16_t c = m_units[i];
        const bool multiLine = m_language.multilineQuotes.find(c) != std::u16string_view::npos;
        if (!multiLine && m_language.quotes.find(c) == std::u16string_view::npos)
            return std::nullopt;
        const QuotedString string
            = readQuoted(m_units, i, multiLine ? QuoteSpan::MultiLine : QuoteSpan::SingleLine);
        m_out.add(i, string.end, TokenKind::String);
        // The result must lie beyond i, or run() would stay on the same unit.
        return std::max(string.end, i + 1);
    }

    std::optional<int> number(int i)
    {
        const int n = m_units.size;
        int first = i;
        // For ".5" the digits are read from the 5, but the token starts at the dot.
        if (m_units[i] == u'.' && i + 1 < n && isDigit(m_units[i + 1]))
            first = i + 1;
        else if (!isDigit(m_units[i]))
            return std::nullopt;
        const int end = std::max(numberEnd(m_units, first), i + 1);
        m_out.add(i, end, TokenKind::Number);
        return end;
    }

    std::optional<int> word(int i)
    {
        const int n = m_units.size;
        if (!isNameStart(m_units[i]))
            return std::nullopt;
        int end = i + 1;
        while (end < n && isNameChar(m_units[end]))
            ++end;
        if (const std::optional<TokenKind> kind = classify(i, end))
            m_out.add(i, end, *kind);
        // Returns the end even for a word without a kind, so the scan never restarts inside "foo1"
        // and takes the 1 for a number.
        return end;
    }

    // The word table outranks the guesses from spelling and context: a listed word followed by "("
    // keeps its class, and a keyword that is also listed as a type stays a keyword.
    std::optional<TokenKind> classify(int start, int end)
    {
        const std::u16string_view text = m_units.view(start, end);
        const unsigned char classes = m_language.words.classes(folded(text));
        if (classes & WordTable::Keyword)
            return TokenKind::Keyword;
        if (classes & WordTable::Literal)
            return TokenKind::Literal;
        if (classes & WordTable::Type)
            return TokenKind::Type;
        const char16_t first = m_units[start];
        // "MyClass" passes, while "MAX_SIZE" has no lower-case letter and "T" is too short. The
        // original text is tested, not the folded one.
        if (m_language.has(LanguageFlag::CapitalizedTypes) && first >= u'A' && first <= u'Z'
            && text.size() >= 2 && hasLowerCaseLetter(text))
            return TokenKind::Type;
        if (nextChar(m_units, end, LineCrossing::StayOnLine) == u'(')
            return TokenKind::Function;
        return std::nullopt;
    }

    // The result may point into m_lowerBuffer, so use it before the next call.
    std::u16string_view folded(std::u16string_view text)
    {
        return m_language.has(LanguageFlag::IgnoreCase) ? lowerCased(text, m_lowerBuffer) : text;
    }

    Units m_units;
    // Held by reference, like the emitter, so both must outlive the scanner.
    const LanguageDefinition& m_language;
    Emitter& m_out;
    std::bitset<128> m_commentStarts; // first units of the comment markers, all ASCII
    std::u16string m_lowerBuffer;
};

} // namespace

void scanGeneric(Units units, const LanguageDefinition& language, Emitter& out)
{
    GenericScanner(units, language, out).run();
}

} // namespace wendroft::syntax
