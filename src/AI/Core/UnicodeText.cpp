#include "AI/Core/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace wendroft::UnicodeText {

namespace {

// Below U+0300 no code point joins its neighbour into one character, except CR before LF.
bool isOneUnitPerCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x300 || c == u'\r')
            return false;
    }
    return true;
}

icu::BreakIterator* characterIterator()
{
    // Building an iterator loads its rules; one per thread is reused for every text.
    thread_local const std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        Q_ASSERT(U_SUCCESS(status));
        return made;
    }();
    return iterator.get();
}

// Walks the character boundaries after 0, stopping when `visit` returns false.
template <typename Visit> void walkBoundaries(QStringView text, Visit visit)
{
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUChars(&utext, reinterpret_cast<const UChar*>(text.utf16()), text.size(), &status);
    icu::BreakIterator* iterator = characterIterator();
    iterator->setText(&utext, status);
    Q_ASSERT(U_SUCCESS(status));
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next()) {
        if (!visit(qsizetype(end)))
            break;
    }
    utext_close(&utext);
}

} // namespace

qsizetype characterCount(QStringView text)
{
    if (isOneUnitPerCharacter(text))
        return text.size();
    qsizetype count = 0;
    walkBoundaries(text, [&count](qsizetype) {
        ++count;
        return true;
    });
    return count;
}

qsizetype prefixLength(QStringView text, qsizetype count)
{
    if (count <= 0)
        return 0;
    if (count >= text.size())
        return text.size();
    if (isOneUnitPerCharacter(text))
        return count;
    qsizetype seen = 0;
    qsizetype length = text.size();
    walkBoundaries(text, [&](qsizetype end) {
        if (++seen < count)
            return true;
        length = end;
        return false;
    });
    return length;
}

QStringView prefix(QStringView text, qsizetype count)
{
    return text.first(prefixLength(text, count));
}

QString truncated(QStringView text, qsizetype count, QStringView marker)
{
    const QStringView kept = prefix(text, count);
    if (kept.size() == text.size())
        return text.toString();
    return kept.toString().append(marker);
}

std::vector<qsizetype> characterBoundaries(QStringView text)
{
    std::vector<qsizetype> boundaries { 0 };
    if (isOneUnitPerCharacter(text)) {
        for (qsizetype i = 1; i <= text.size(); ++i)
            boundaries.push_back(i);
        return boundaries;
    }
    walkBoundaries(text, [&boundaries](qsizetype end) {
        boundaries.push_back(end);
        return true;
    });
    return boundaries;
}

bool isWhitespaceOrNewline(QChar c)
{
    // Qt's space test is exactly this set: the separators, U+0009 to U+000D and U+0085.
    return c.isSpace();
}

QStringView trimmedWhitespaceAndNewlines(QStringView text)
{
    return text.trimmed(); // Qt trims exactly isWhitespaceOrNewline's set
}

} // namespace wendroft::UnicodeText
