/*
 * Recognises footnote references and definition markers in two forms of text: UTF-16 views through
 * token, and lists of whole characters through tokenEnd. definition builds on token by allowing
 * for indentation and requiring a colon, and startsDefinition runs cheap tests before calling it.
 * definitionEnd then extends a definition over the continuation lines below it. Nothing is stored
 * between calls, and a mismatch comes back as an empty optional.
 */
#include "Markdown/Footnote.h"

#include "Markdown/LineText.h"

namespace wendroft::Footnote {

namespace {

bool isAsciiLabelUnit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z')
        || (unit >= u'A' && unit <= u'Z') || unit == u'-' || unit == u'.' || unit == u'_';
}

// Letters, marks and digits of any script: the platform's alphanumerics.
bool isAlphanumeric(char32_t scalar)
{
    return QChar::isLetterOrNumber(scalar) || QChar::isMark(scalar);
}

bool isLabelUnit(QChar unit)
{
    if (unit.unicode() < 128)
        return isAsciiLabelUnit(unit.unicode());
    // Units are judged one at a time, so half of a surrogate pair cannot be classified and ends
    // the label.
    return !unit.isSurrogate() && isAlphanumeric(unit.unicode());
}

bool isLabelCharacter(const QString& character)
{
    if (character == u"_" || character == u"-" || character == u".")
        return true;
    if (character.isEmpty())
        return false;
    const char32_t first = character.at(0).isHighSurrogate() && character.size() > 1
        ? QChar::surrogateToUcs4(character.at(0), character.at(1))
        : character.at(0).unicode();
    // Only the first scalar decides; combining marks after it in the same character come along
    // untested.
    return QChar::isLetterOrNumber(first);
}

} // namespace

std::optional<Token> token(QStringView text, int at)
{
    // The shortest token, "[^a]", takes four units, so at + 3 must be a valid index; this also
    // covers the two reads below.
    if (at < 0 || at + 3 >= text.size())
        return std::nullopt;
    if (text[at] != u'[' || text[at + 1] != u'^')
        return std::nullopt;
    qsizetype end = at + 2;
    while (end < text.size() && isLabelUnit(text[end]))
        ++end;
    const qsizetype labelLength = end - (at + 2);
    if (labelLength == 0 || end >= text.size() || text[end] != u']')
        return std::nullopt;
    // The three extra units are "[", "^" and "]": "[^ab]" has a label of 2 and a range of 5.
    return Token { { at, int(labelLength) + 3 }, text.mid(at + 2, labelLength).toString() };
}

std::optional<int> tokenEnd(const QStringList& characters, int at)
{
    if (at < 0 || at + 3 >= characters.size())
        return std::nullopt;
    if (characters[at] != u"[" || characters[at + 1] != u"^")
        return std::nullopt;
    int end = at + 2;
    while (end < characters.size() && isLabelCharacter(characters[end]))
        ++end;
    if (end == at + 2 || end >= characters.size() || characters[end] != u"]")
        return std::nullopt;
    return end + 1;
}

std::optional<Definition> definition(QStringView text)
{
    // With four or more spaces start stays at 3, where token meets a space instead of "[" and
    // fails.
    const int start = std::min(3, leadingSpaces(text));
    const std::optional<Token> reference = token(text, start);
    if (!reference)
        return std::nullopt;
    const int colon = reference->range.end();
    if (colon >= text.size() || text[colon] != u':')
        return std::nullopt;
    return Definition { reference->label, { start, reference->range.length + 1 } };
}

bool startsDefinition(QStringView line)
{
    // Asked of every line of a document: most start with neither a space nor the bracket.
    if (line.isEmpty() || (line[0] != u' ' && line[0] != u'['))
        return false;
    const qsizetype start = leadingSpaces(line);
    if (start > 3 || start + 1 >= line.size())
        return false;
    if (line[start] != u'[' || line[start + 1] != u'^')
        return false;
    return definition(line).has_value();
}

std::optional<int> definitionEnd(const QStringList& lines, int from)
{
    if (!startsDefinition(lines[from]))
        return std::nullopt;
    int last = from;
    for (int i = from + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const bool indented = line.startsWith(u'\t') || line.startsWith(u"  ");
        // A blank line ends the definition even if indented lines follow it; with no continuation
        // the answer is from itself.
        if (line.isEmpty() || !indented || isBlank(line))
            break;
        last = i;
    }
    return last;
}

} // namespace wendroft::Footnote
