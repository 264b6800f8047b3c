/*
 * Keeps word and character counts per chunk, so that an edit costs a recount of its surroundings
 * and not of the whole text. reset() and edit() leave uncounted chunks under fresh serials,
 * uncounted() lists them, count() works on that list without touching the object, and adopt()
 * files the results by serial. A chunk edited in between has a new serial, so its outdated count
 * finds no match and is dropped. statistics() adds up the chunks once none is left uncounted.
 */
#include "Editor/ChunkedTextStatistics.h"

#include <algorithm>

namespace wendroft {

namespace {

// The function returned keeps a view, not a copy, so the text must outlive it. The two ends of the
// text never split a pair.
std::function<bool(int)> splitsPairIn(QStringView text)
{
    return [text](int boundary) {
        return boundary > 0 && boundary < text.size() && text[boundary - 1].isHighSurrogate()
            && text[boundary].isLowSurrogate();
    };
}

std::function<bool(int)> splitsPairIn(const AttributedString& text)
{
    return [&text](int boundary) {
        return boundary > 0 && boundary < text.length()
            && text.characterAt(boundary - 1).isHighSurrogate()
            && text.characterAt(boundary).isLowSurrogate();
    };
}

} // namespace

void ChunkedTextStatistics::reset(QStringView text)
{
    m_chunks.clear();
    insertChunks(0, splitsPairIn(text), 0, int(text.size()));
}

// A long stretch is cut into chunks of the usual length, the last one taking the remainder.
void ChunkedTextStatistics::insertChunks(
    std::size_t index, const SplitsPair& splitsPair, int location, int length)
{
    std::vector<Chunk> pieces;
    const int end = location + length;
    for (int at = location; at < end;) {
        // Cutting stops below two chunk lengths, so no tiny remainder is left: with 8192 per
        // chunk, a stretch of 20000 becomes 8192 and 11808.
        int next = end - at >= 2 * kChunkLength ? at + kChunkLength : end;
        // One step further keeps the low surrogate with its high one.
        if (splitsPair(next))
            ++next;
        pieces.push_back({ m_nextSerial++, next - at, std::nullopt });
        at = next;
    }
    m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(index), pieces.begin(), pieces.end());
}

// Every chunk the edit touches, those meeting it at an edge included (a word or a surrogate pair
// may now run across that edge), becomes one uncounted stretch.
void ChunkedTextStatistics::edit(QStringView text, int location, int oldLength, int newLength)
{
    edit(splitsPairIn(text), location, oldLength, newLength);
}

void ChunkedTextStatistics::edit(
    const AttributedString& text, int location, int oldLength, int newLength)
{
    edit(splitsPairIn(text), location, oldLength, newLength);
}

void ChunkedTextStatistics::edit(
    const SplitsPair& splitsPair, int location, int oldLength, int newLength)
{
    const int oldEnd = location + oldLength;
    std::size_t first = 0;
    int firstStart = 0;
    // The strict comparison keeps a chunk that ends exactly at location in the merge; the <= in
    // the next loop does the same for one that starts exactly at oldEnd. With chunks of 100, 100
    // and 100, inserting 5 characters at 100 takes in the first two, and merged is 200 + 5 - 0 =
    // 205.
    while (first < m_chunks.size() && firstStart + m_chunks[first].length < location) {
        firstStart += m_chunks[first].length;
        ++first;
    }
    std::size_t last = first;
    int lastEnd = firstStart;
    while (last < m_chunks.size() && lastEnd <= oldEnd) {
        lastEnd += m_chunks[last].length;
        ++last;
    }
    const int merged = lastEnd - firstStart + newLength - oldLength;
    // An edit inside one chunk that stays short enough leaves the others where they are: a
    // long text has many chunks, and a key would otherwise move all those after it twice.
    if (last == first + 1 && merged > 0 && merged < 2 * kChunkLength
        && !splitsPair(firstStart + merged)) {
        // The fresh serial makes a count of the old contents, perhaps still under way, miss this
        // chunk.
        m_chunks[first] = { m_nextSerial++, merged, std::nullopt };
        return;
    }
    // When the edit has emptied the whole stretch, merged is 0 and no chunk takes its place.
    m_chunks.erase(
        m_chunks.begin() + std::ptrdiff_t(first), m_chunks.begin() + std::ptrdiff_t(last));
    insertChunks(first, splitsPair, firstStart, merged);
}

std::vector<ChunkedTextStatistics::Stretch> ChunkedTextStatistics::uncounted() const
{
    std::vector<Stretch> stretches;
    int location = 0;
    for (const Chunk& chunk : m_chunks) {
        if (!chunk.counted)
            stretches.push_back({ chunk.serial, location, chunk.length });
        location += chunk.length;
    }
    return stretches;
}

qsizetype ChunkedTextStatistics::uncountedLength() const
{
    qsizetype length = 0;
    for (const Chunk& chunk : m_chunks) {
        if (!chunk.counted)
            length += chunk.length;
    }
    return length;
}

std::vector<ChunkedTextStatistics::Counted> ChunkedTextStatistics::count(
    QStringView text, const std::vector<Stretch>& stretches)
{
    return count(stretches, [text](TextRange piece) {
        return DocumentOutline::pieceStatistics(text.sliced(piece.location, piece.length));
    });
}

std::vector<ChunkedTextStatistics::Counted> ChunkedTextStatistics::count(
    const std::vector<Stretch>& stretches,
    const std::function<TextPieceStatistics(TextRange)>& countPiece)
{
    std::vector<Counted> counted;
    counted.reserve(stretches.size());
    for (const Stretch& stretch : stretches)
        counted.push_back({ stretch.serial, countPiece({ stretch.location, stretch.length }) });
    return counted;
}

// Sorting allows a binary search per chunk. Chunks already counted are left alone.
void ChunkedTextStatistics::adopt(std::vector<Counted> counted)
{
    const auto bySerial = [](const Counted& a, const Counted& b) { return a.serial < b.serial; };
    std::sort(counted.begin(), counted.end(), bySerial);
    for (Chunk& chunk : m_chunks) {
        if (chunk.counted)
            continue;
        const auto found = std::lower_bound(
            counted.begin(), counted.end(), Counted { chunk.serial, {} }, bySerial);
        if (found != counted.end() && found->serial == chunk.serial)
            chunk.counted = found->statistics;
    }
}

// text must be the one the last edit left, since the stretches are positions in it.
void ChunkedTextStatistics::countNow(QStringView text)
{
    adopt(count(text, uncounted()));
}

// An empty text has no chunks and gives zero counts, not nullopt.
std::optional<TextStatistics> ChunkedTextStatistics::statistics() const
{
    TextStatistics total;
    bool wordOpen = false;
    for (const Chunk& chunk : m_chunks) {
        if (!chunk.counted)
            return std::nullopt;
        total.characters += chunk.counted->counts.characters;
        total.words += chunk.counted->counts.words;
        // A word cut by a boundary was counted on both sides. "hel" and "lo world" count 1 and 2
        // words; the first ends in a word and the second starts in one, so the total is 3 - 1 = 2.
        if (wordOpen && chunk.counted->startsInWord)
            --total.words;
        wordOpen = chunk.counted->endsInWord;
    }
    return total;
}

} // namespace wendroft
