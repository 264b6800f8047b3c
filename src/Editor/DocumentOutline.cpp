#include "Editor/DocumentOutline.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "Editor/Theme/DiagramKind.h"

#include <array>
#include <span>

namespace wendroft {

namespace {

constexpr int kChunk = 4096; // UTF-16 units counted per pass through the buffer

bool isHighSurrogate(char16_t u)
{
    return (u & 0xFC00) == 0xD800;
}

bool isLowSurrogate(char16_t u)
{
    return (u & 0xFC00) == 0xDC00;
}

// Neither characters nor words: white space, breaks and the attachment character.
bool isSeparator(char16_t u)
{
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680
        || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F
        || u == 0x3000 || u == 0xFFFC;
}

// Kana, CJK ideographs and Hangul syllables: each one is a word of its own.
bool isCJK(char16_t u)
{
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF)
        || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF)
        || (u >= 0xF900 && u <= 0xFAFF);
}

bool isSupplementaryIdeograph(char32_t scalar)
{
    return scalar >= 0x20000 && scalar <= 0x2FA1F;
}

// A running count fed in chunks; a surrogate pair split between chunks still counts once.
class WordCounter
{
public:
    void feed(std::span<const char16_t> units)
    {
        for (const char16_t u : units) {
            // Most text is ASCII: white space ends a word, anything else is a character of one.
            if (u < 0x80 && m_pendingHigh == 0) {
                if (u == 0x20 || (u >= 0x09 && u <= 0x0D)) {
                    m_inWord = false;
                } else {
                    ++m_characters;
                    wordCharacter();
                }
            } else {
                feed(u);
            }
        }
    }

    // Ends a stretch of text: a pending high surrogate counts alone, and no word continues.
    void finishRun()
    {
        flushPendingSurrogate();
        m_inWord = false;
    }

    TextStatistics statistics() const { return { m_characters, m_words }; }
    bool inWord() const { return m_inWord; }

    void flushPendingSurrogate()
    {
        if (m_pendingHigh == 0)
            return;
        m_pendingHigh = 0;
        ++m_characters;
        wordCharacter();
    }

private:
    void feed(char16_t u)
    {
        if (m_pendingHigh != 0) {
            if (isLowSurrogate(u)) {
                const char32_t scalar
                    = 0x10000 + ((char32_t(m_pendingHigh) - 0xD800) << 10) + (u - 0xDC00);
                m_pendingHigh = 0;
                ++m_characters;
                if (isSupplementaryIdeograph(scalar)) {
                    ++m_words;
                    m_inWord = false;
                } else {
                    wordCharacter();
                }
                return;
            }
            flushPendingSurrogate();
        }
        if (isLowSurrogate(u)) {
            ++m_characters;
            wordCharacter();
        } else if (isHighSurrogate(u)) {
            m_pendingHigh = u;
        } else if (isSeparator(u)) {
            m_inWord = false;
        } else if (isCJK(u)) {
            ++m_characters;
            ++m_words;
            m_inWord = false;
        } else {
            ++m_characters;
            wordCharacter();
        }
    }

    void wordCharacter()
    {
        if (!m_inWord) {
            ++m_words;
            m_inWord = true;
        }
    }

    int m_characters = 0;
    int m_words = 0;
    bool m_inWord = false;
    char16_t m_pendingHigh = 0;
};

// Feeds a stretch of text through one reused buffer, a chunk at a time.
void feedChunked(WordCounter& counter, QStringView text, std::array<char16_t, kChunk>& buffer)
{
    for (qsizetype at = 0; at < text.size(); at += kChunk) {
        const qsizetype count = std::min<qsizetype>(kChunk, text.size() - at);
        std::copy_n(text.utf16() + at, count, buffer.begin());
        counter.feed(std::span<const char16_t>(buffer.data(), size_t(count)));
    }
}

// Whether the first character of a piece would join a word that ended right before it.
bool continuesWord(QStringView piece)
{
    if (piece.isEmpty())
        return false;
    const char16_t first = piece.front().unicode();
    if (isHighSurrogate(first) && piece.size() > 1 && isLowSurrogate(piece[1].unicode())) {
        const char32_t scalar
            = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (piece[1].unicode() - 0xDC00);
        return !isSupplementaryIdeograph(scalar);
    }
    if (isHighSurrogate(first) || isLowSurrogate(first))
        return true;
    return !isSeparator(first) && !isCJK(first);
}

bool isDrawio(const std::optional<AttributeValue>& value)
{
    const auto info = value ? value->as<BlockInfo>() : nullptr;
    return info && diagramKind(info->leaf()) == DiagramKind::Drawio;
}

// Whether one block runs on from the character before at into the one at it.
bool blockRunsAcross(const AttributedString& text, int at)
{
    if (at <= 0 || at >= text.length())
        return false;
    TextRange run;
    text.attribute(kBlockAttribute, at, &run, TextRange { at - 1, 2 });
    return run.location < at;
}

} // namespace

QList<OutlineItem> DocumentOutline::outline(const AttributedString& text)
{
    QList<OutlineItem> items;
    for (int at = 0; at < text.length();) {
        const TextRange paragraph = text.paragraphRange(TextRange { at, 0 });
        if (paragraph.isEmpty())
            break;
        at = paragraph.end();
        const auto value = text.attribute(kBlockAttribute, paragraph.end() - 1);
        const auto info = value ? value->as<BlockInfo>() : nullptr;
        const auto* heading = info ? info->leaf().as<Leaf::Heading>() : nullptr;
        if (!heading)
            continue;
        QString title = text.string().mid(paragraph.location, paragraph.length);
        if (title.endsWith(u'\n'))
            title.chop(1);
        title.replace(kHardBreakString, QStringLiteral(" "));
        qsizetype start = 0;
        qsizetype end = title.size();
        while (start < end && (title[start] == u' ' || title[start] == u'\t'))
            ++start;
        while (end > start && (title[end - 1] == u' ' || title[end - 1] == u'\t'))
            --end;
        items.append({ heading->level, title.mid(start, end - start), paragraph.location });
    }
    return items;
}

TextStatistics DocumentOutline::statistics(const QString& markdown)
{
    WordCounter counter;
    std::array<char16_t, kChunk> buffer;
    feedChunked(counter, markdown, buffer);
    counter.flushPendingSurrogate();
    return counter.statistics();
}

TextPieceStatistics DocumentOutline::pieceStatistics(QStringView piece)
{
    WordCounter counter;
    std::array<char16_t, kChunk> buffer;
    feedChunked(counter, piece, buffer);
    counter.flushPendingSurrogate();
    return { counter.statistics(), continuesWord(piece), counter.inWord() };
}

TextStatistics DocumentOutline::statistics(const AttributedString& text)
{
    if (text.isEmpty())
        return {};
    WordCounter counter;
    std::array<char16_t, kChunk> buffer;
    text.enumerateAttribute(kBlockAttribute, TextRange { 0, text.length() },
        [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
            // A drawing's XML is not text the user reads.
            if (isDrawio(value))
                return;
            feedChunked(counter, QStringView(text.string()).mid(run.location, run.length), buffer);
            counter.finishRun();
        });
    return counter.statistics();
}

// Each block is counted as the whole text's count meets it; a block cut by the piece's edge
// leaves its word open there, for the neighbour to join.
TextPieceStatistics DocumentOutline::pieceStatistics(const AttributedString& text, TextRange piece)
{
    TextPieceStatistics result;
    WordCounter counter;
    std::array<char16_t, kChunk> buffer;
    text.enumerateAttribute(kBlockAttribute, piece,
        [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
            const bool read = !isDrawio(value);
            if (read)
                feedChunked(counter, text.string(run), buffer);
            if (run.location == piece.location) {
                result.startsInWord = read && blockRunsAcross(text, run.location)
                    && continuesWord(text.string(run));
            }
            if (run.end() < piece.end()) {
                counter.finishRun();
                return;
            }
            counter.flushPendingSurrogate();
            result.endsInWord = read && counter.inWord() && blockRunsAcross(text, run.end());
        });
    result.counts = counter.statistics();
    return result;
}

} // namespace wendroft
