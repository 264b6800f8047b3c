#include "Platform/Text/ParagraphIndexer.h"

#include "Platform/Text/AttributedString.h"
#include "Platform/Text/ParagraphLayouter.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace wendroft {

namespace {

// The first paragraph end at or after position: one pass over the characters, however long the
// paragraph, read in the pieces they lie in so that the rest of the text is neither joined nor
// widened.
int paragraphEndFrom(const AttributedString& text, int position)
{
    if (ParagraphIndexer::isParagraphEnd(text, position))
        return position;
    int at = position;
    std::optional<int> found;
    text.read({ position, text.length() - position }, [&](QStringView piece) {
        const auto terminator = std::find_if(piece.begin(), piece.end(), isParagraphTerminator);
        if (terminator == piece.end()) {
            at += int(piece.size());
            return true;
        }
        found = at + int(terminator - piece.begin());
        return false;
    });
    if (!found)
        return text.length();
    const bool crlf = text.characterAt(*found) == u'\r' && *found + 1 < text.length()
        && text.characterAt(*found + 1) == u'\n';
    return *found + (crlf ? 2 : 1);
}

} // namespace

bool ParagraphIndexer::isParagraphEnd(const AttributedString& text, int position)
{
    if (position <= 0 || position >= text.length())
        return true;
    const QChar before = text.characterAt(position - 1);
    if (before == QLatin1Char('\r'))
        return text.characterAt(position) != QLatin1Char('\n');
    return before == QLatin1Char('\n') || before == QChar(QChar::ParagraphSeparator);
}

// Read in the pieces the characters lie in: the span of an edit in a very long paragraph is
// neither joined nor widened for it.
std::vector<int> ParagraphIndexer::paragraphLengths(
    const AttributedString& text, TextRange span, int enough)
{
    std::vector<int> lengths;
    int listed = 0;
    int length = 0;
    bool afterReturn = false;
    // Lists the paragraph read so far; true once the lengths cover enough characters.
    const auto listParagraph = [&] {
        listed += length;
        lengths.push_back(std::exchange(length, 0));
        return listed >= enough;
    };
    text.read(span, [&](QStringView piece) {
        for (const QChar c : piece) {
            // A CR ends a paragraph unless an LF follows it.
            if (afterReturn && c != u'\n' && listParagraph())
                return false;
            afterReturn = c == u'\r';
            ++length;
            if ((c == u'\n' || c == QChar(QChar::ParagraphSeparator)) && listParagraph())
                return false;
        }
        return true;
    });
    if (length > 0)
        lengths.push_back(length);
    return lengths;
}

void ParagraphIndexer::clear()
{
    m_paragraphs.clear();
    m_indexingTail = false;
}

void ParagraphIndexer::rebuild(
    ParagraphLayouter& layouter, const AttributedString& text, qreal width, quint64 revision)
{
    clear();
    m_revision = revision;
    const int end = append(layouter, text, width, 0, kAtOnce);
    if (end < text.length())
        appendTail(text, end);
}

int ParagraphIndexer::append(
    ParagraphLayouter& layouter, const AttributedString& text, qreal width, int from, int to)
{
    // A batch of paragraphs at a time, read in the pieces the characters lie in: a text of
    // millions of lines holds no list of them on the way, and a long text is neither joined nor
    // widened.
    const int end = paragraphEndFrom(text, std::min(to, text.length()));
    for (int start = from; start < end;) {
        for (const int length : paragraphLengths(text, { start, end - start }, kBatch)) {
            m_paragraphs.append({ length, layouter.estimateHeight({ start, length }, width) });
            start += length;
        }
    }
    return end;
}

void ParagraphIndexer::appendTail(const AttributedString& text, int from)
{
    const int rest = text.length() - from;
    const qreal perCharacter = from > 0 ? m_paragraphs.totalHeight() / from : 0;
    m_paragraphs.append({ rest, perCharacter * rest });
    m_indexingTail = true;
}

qreal ParagraphIndexer::indexTail(
    ParagraphLayouter& layouter, const AttributedString& text, qreal width, int characters)
{
    const int tail = m_paragraphs.count() - 1;
    const int from = m_paragraphs.start(tail);
    const int length = text.length();
    const qreal top = m_paragraphs.top(tail);
    m_paragraphs.removeLast();
    m_indexingTail = false;
    const int end = append(layouter, text, width, from, from + std::min(characters, length - from));
    if (end < length)
        appendTail(text, end);
    return top;
}

std::optional<TextRange> ParagraphIndexer::paragraphRange(
    const AttributedString& text, quint64 revision, int location) const
{
    if (m_paragraphs.count() == 0 || m_revision != revision)
        return std::nullopt;
    const int length = text.length();
    Q_ASSERT(location >= 0 && location <= length);
    location = std::clamp(location, 0, length);
    if (m_indexingTail && location >= tailStart())
        return std::nullopt;
    // At the end of a text ending in a terminator there is no paragraph: an empty range there.
    if (location == length && isParagraphTerminator(text.characterAt(length - 1)))
        return TextRange { length, 0 };
    return m_paragraphs.range(m_paragraphs.indexAt(location));
}

std::vector<ParagraphList::NewParagraph> ParagraphIndexer::estimated(
    ParagraphLayouter& layouter, const std::vector<int>& lengths, int start, qreal width)
{
    std::vector<ParagraphList::NewParagraph> paragraphs;
    paragraphs.reserve(lengths.size());
    for (const int length : lengths) {
        paragraphs.push_back({ length, layouter.estimateHeight({ start, length }, width) });
        start += length;
    }
    return paragraphs;
}

} // namespace wendroft
