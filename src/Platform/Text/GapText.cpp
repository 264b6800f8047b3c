#include "Platform/Text/GapText.h"

#include <algorithm>
#include <cstring>

namespace wendroft {

namespace {

// What an empty view shows: empty, but never null.
constexpr char16_t kNothing[1] = { 0 };
// The characters read() widens at a time from a narrow chunk.
constexpr int kWidenedPiece = 4096;
// The characters each call of narrow() converts, before the wide buffer is shortened by as many.
constexpr int kNarrowingStep = 1024 * 1024;

bool isLatin1(QStringView text)
{
    char16_t high = 0;
    for (const QChar c : text)
        high |= c.unicode();
    return high <= 0xff;
}

void widenInto(const char* from, int count, char16_t* to)
{
    for (int i = 0; i < count; ++i)
        to[i] = char16_t(uchar(from[i]));
}

} // namespace

GapText::GapText(const QString& text)
{
    if (text.isEmpty())
        return;
    m_chunks.push_back({ text, 0, int(text.size()), 0, 0 });
    m_starts.push_back(0);
    m_size = int(text.size());
}

GapText::GapText(const GapText& other)
{
    shareFrom(other);
}

GapText& GapText::operator=(const GapText& other)
{
    if (this == &other)
        return *this;
    m_retired.clear();
    shareFrom(other);
    m_lastChunk.store(0, std::memory_order_relaxed);
    m_typing.store(false, std::memory_order_relaxed);
    return *this;
}

// A chunk with a gap is shared as the two stretches on either side of it, and its owner keeps
// typing into the gap: closing it here would move the characters after it, and the owner's next
// key would copy the chunk back because the copy now holds it.
void GapText::shareFrom(const GapText& other)
{
    m_chunks.clear();
    m_chunks.reserve(other.m_chunks.size() + 1);
    for (Chunk& chunk : other.m_chunks) {
        if (chunk.gapLength == 0) {
            m_chunks.push_back(chunk.slice(0, chunk.length));
            continue;
        }
        chunk.freezeGap();
        if (chunk.gapStart > 0)
            m_chunks.push_back({ chunk.buffer, chunk.start, chunk.gapStart, 0, 0 });
        if (chunk.gapStart < chunk.length)
            m_chunks.push_back({ chunk.buffer, chunk.start + chunk.gapStart + chunk.gapLength,
                chunk.length - chunk.gapStart, 0, 0 });
    }
    m_size = other.m_size;
    m_starts.assign(m_chunks.size(), 0);
    updateStarts(0);
}

const QString& GapText::string() const
{
    static const QString empty;
    m_typing.store(false, std::memory_order_relaxed);
    if (m_chunks.empty())
        return empty;
    close();
    return m_chunks.front().buffer;
}

QStringView GapText::view(TextRange range) const
{
    if (range.isEmpty())
        return QStringView(kNothing, 0);
    int first = chunkAt(range.location);
    const Chunk& holder = m_chunks[std::size_t(first)];
    if (holder.gapLength > 0 && !holder.buffer.isDetached()
        && range.end() > m_starts[std::size_t(first)] + holder.gapStart) {
        // Moving a gap that copies read around would copy the buffer: the range is read around it.
        splitAtGap(first);
        first = chunkAt(range.location);
    }
    if (chunkAt(range.end() - 1) != first) {
        // Only the range is joined: the chunks it starts and ends in are cut at its ends.
        splitAt(range.location);
        splitAt(range.end());
        first = chunkAt(range.location);
        join(first, chunkAt(range.end() - 1));
    } else if (m_chunks[std::size_t(first)].isNarrow()) {
        widen(range);
        first = chunkAt(range.location);
    }
    Chunk& chunk = m_chunks[std::size_t(first)];
    const int local = range.location - m_starts[std::size_t(first)];
    if (chunk.gapLength > 0 && local + range.length > chunk.gapStart)
        chunk.moveGap(local + range.length);
    return QStringView(chunk.buffer.constData() + chunk.start + local, range.length);
}

QString GapText::mid(TextRange range) const
{
    QString text;
    text.reserve(range.length);
    read(range, [&](QStringView piece) {
        text.append(piece);
        return true;
    });
    return text;
}

bool GapText::read(TextRange range, Take take) const
{
    if (range.isEmpty())
        return true;
    int at = range.location;
    for (int chunk = chunkAt(at); at < range.end(); ++chunk) {
        const int start = m_starts[std::size_t(chunk)];
        const Chunk& piece = m_chunks[std::size_t(chunk)];
        const int to = std::min(range.end(), start + piece.length);
        if (!piece.read(at - start, to - start, take))
            return false;
        at = to;
    }
    return true;
}

bool GapText::hasGap() const
{
    return std::any_of(
        m_chunks.begin(), m_chunks.end(), [](const Chunk& chunk) { return chunk.gapLength > 0; });
}

void GapText::close() const
{
    if (m_chunks.empty())
        return;
    if (m_chunks.size() == 1) {
        Chunk& chunk = m_chunks.front();
        chunk.closeGap();
        if (!chunk.isNarrow() && chunk.start == 0 && chunk.length == chunk.buffer.size())
            return;
    }
    join(0, int(m_chunks.size()) - 1);
}

QString GapText::privateBuffer(QStringView text)
{
    // The room of two gaps as openGap makes them, and a pasted text's worth.
    const qsizetype room = 2 * std::max<qsizetype>(kMinimumGap, text.size() / 256) + kMinimumGap;
    QString buffer;
    buffer.reserve(text.size() + room);
    buffer.append(text);
    return buffer;
}

void GapText::adopt(QString buffer)
{
    close();
    Q_ASSERT(m_chunks.empty() ? buffer.isEmpty() : buffer == m_chunks.front().buffer);
    if (m_chunks.empty())
        return;
    m_retired.push_back(std::exchange(m_chunks.front().buffer, std::move(buffer)));
}

// A narrowing under way leaves the characters not yet narrowed in a wide head and the others in a
// narrow tail, whose buffer has room for the head's before them: each step narrows the head's last
// characters into that room and shortens the head by as many.
GapText::Narrowing GapText::narrow()
{
    const bool resuming = m_chunks.size() == 2 && !m_chunks[0].isNarrow() && m_chunks[1].isNarrow()
        && m_chunks[1].start == m_chunks[0].length;
    if (m_chunks.empty() || (m_chunks.size() != 1 && !resuming) || m_chunks.front().isNarrow())
        return Narrowing::Unsuitable;
    const Chunk& wide = m_chunks.front();
    // Shortened where it lies: a buffer with room before its characters would be copied instead.
    if (wide.gapLength > 0 || wide.start != 0 || wide.length != wide.buffer.size()
        || wide.buffer.data_ptr().freeSpaceAtBegin() > 0)
        return Narrowing::Unsuitable;
    if (!wide.buffer.isDetached())
        return Narrowing::Shared;
    const int end = wide.length;
    const int from = std::max(0, end - kNarrowingStep);
    if (!isLatin1(QStringView(wide.buffer).sliced(from)))
        return Narrowing::Unsuitable;
    m_retired.clear();
    if (!resuming) {
        Chunk tail { QString(), end, 0, 0, 0 };
        tail.narrow = QByteArray(end, Qt::Uninitialized);
        m_chunks.push_back(std::move(tail));
        m_starts.push_back(end);
    }
    Chunk& head = m_chunks[0];
    Chunk& tail = m_chunks[1];
    // Copies may share the tail's buffer, but none reads before its start: written where it lies.
    char* bytes = const_cast<char*>(tail.narrow.constData());
    const QChar* characters = head.buffer.constData();
    for (int i = from; i < end; ++i)
        bytes[i] = char(characters[i].unicode());
    head.buffer.truncate(from);
    head.buffer.squeeze();
    head.length = from;
    tail.start = from;
    tail.length += end - from;
    m_starts[1] = from;
    if (from == 0) {
        m_chunks.erase(m_chunks.begin());
        m_starts.erase(m_starts.begin());
    }
    m_lastChunk.store(0, std::memory_order_relaxed);
    m_typing.store(false, std::memory_order_relaxed);
    return from == 0 ? Narrowing::Narrowed : Narrowing::Continuing;
}

int GapText::narrowLength() const
{
    int length = 0;
    for (const Chunk& chunk : m_chunks)
        length += chunk.isNarrow() ? chunk.length : 0;
    return length;
}

void GapText::replace(TextRange range, QStringView text)
{
    m_retired.clear();
    const bool wasTyping = m_typing.exchange(true, std::memory_order_relaxed);
    if (m_chunks.empty() || text.size() > kPieceLength) {
        replaceChunks(range, text);
        return;
    }
    int chunk = chunkToEdit(range);
    const TextRange local { range.location - m_starts[std::size_t(chunk)], range.length };
    const bool inFrozenGap = !m_chunks[std::size_t(chunk)].isOwn()
        && m_chunks[std::size_t(chunk)].editsWithinFrozenGap(local, int(text.size()));
    if (!inFrozenGap && m_chunks[std::size_t(chunk)].gapLength > 0
        && !m_chunks[std::size_t(chunk)].isOwn()) {
        // Copies read around the gap: the edit takes its window from one side of it.
        splitAtGap(chunk);
        if (m_chunks.empty()) {
            replaceChunks(range, text);
            return;
        }
        chunk = chunkToEdit(range);
    }
    if (range.end() > m_starts[std::size_t(chunk)] + m_chunks[std::size_t(chunk)].length) {
        replaceChunks(range, text);
        return;
    }
    const Chunk& target = m_chunks[std::size_t(chunk)];
    const bool grows = int(text.size()) - range.length
        > target.gapLength + int(target.buffer.capacity() - target.buffer.size());
    if (!inFrozenGap && (!target.isOwn() || (grows && target.length > kLongestOwn))) {
        // Characters someone else holds, or too many to copy into a larger buffer: only a window
        // around the edit becomes this text's own.
        if (range.length > kPieceLength) {
            replaceChunks(range, text);
            return;
        }
        chunk = cutWindow(chunk, range);
        Chunk& window = m_chunks[std::size_t(chunk)];
        window = ownChunk(window, kMinimumGap);
    }
    const int start = m_starts[std::size_t(chunk)];
    Chunk& edited = m_chunks[std::size_t(chunk)];
    if (inFrozenGap)
        edited.replaceWithinFrozenGap({ range.location - start, range.length }, text);
    else
        edited.replace({ range.location - start, range.length }, text, wasTyping);
    const int delta = int(text.size()) - range.length;
    m_size += delta;
    if (edited.length == 0 && m_chunks.size() > 1) {
        m_chunks.erase(m_chunks.begin() + chunk);
        m_starts.erase(m_starts.begin() + chunk);
        updateStarts(chunk);
        return;
    }
    for (std::size_t i = std::size_t(chunk) + 1; i < m_starts.size(); ++i)
        m_starts[i] += delta;
}

GapText::Chunk GapText::ownChunk(QStringView text, qsizetype room)
{
    QString buffer;
    buffer.reserve(text.size() + room);
    buffer.append(text);
    return { std::move(buffer), 0, int(text.size()), 0, 0 };
}

GapText::Chunk GapText::ownChunk(const Chunk& shared, qsizetype room)
{
    QString buffer;
    buffer.reserve(shared.length + room);
    shared.read(0, shared.length, [&](QStringView part) {
        buffer.append(part);
        return true;
    });
    return { std::move(buffer), 0, shared.length, 0, 0 };
}

int GapText::chunkAt(int index) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), index);
    return std::max(0, int(after - m_starts.begin()) - 1);
}

int GapText::chunkToEdit(TextRange range) const
{
    const int chunk = chunkAt(range.location);
    if (!range.isEmpty() || chunk == 0 || range.location != m_starts[std::size_t(chunk)])
        return chunk;
    return m_chunks[std::size_t(chunk)].isOwn() && !m_chunks[std::size_t(chunk) - 1].isOwn()
        ? chunk
        : chunk - 1;
}

void GapText::splitAt(int location) const
{
    if (location <= 0 || location >= m_size)
        return;
    const int chunk = chunkAt(location);
    const int start = m_starts[std::size_t(chunk)];
    if (start == location)
        return;
    if (m_chunks[std::size_t(chunk)].gapLength > 0
        && !m_chunks[std::size_t(chunk)].buffer.isDetached()) {
        splitAtGap(chunk);
        splitAt(location);
        return;
    }
    Chunk& head = m_chunks[std::size_t(chunk)];
    head.closeGap();
    Chunk tail = head.slice(location - start, head.length - (location - start));
    head.length = location - start;
    m_chunks.insert(m_chunks.begin() + chunk + 1, std::move(tail));
    m_starts.insert(m_starts.begin() + chunk + 1, location);
}

void GapText::widen(TextRange range) const
{
    const int chunk = chunkAt(range.location);
    const int start = m_starts[std::size_t(chunk)];
    const int end = start + m_chunks[std::size_t(chunk)].length;
    const int from = std::max(start, range.location / kWindowLength * kWindowLength);
    const int to = std::min(end, (range.end() + kWindowLength - 1) / kWindowLength * kWindowLength);
    splitAt(from);
    splitAt(to);
    join(chunkAt(from), chunkAt(from));
}

// The stretches on either side of the gap become chunks of their own, sharing the buffer: nothing
// is written in a buffer that copies read.
void GapText::splitAtGap(int chunk) const
{
    const Chunk gapped = m_chunks[std::size_t(chunk)];
    std::vector<Chunk> sides;
    if (gapped.gapStart > 0)
        sides.push_back({ gapped.buffer, gapped.start, gapped.gapStart, 0, 0 });
    if (gapped.gapStart < gapped.length)
        sides.push_back({ gapped.buffer, gapped.start + gapped.gapStart + gapped.gapLength,
            gapped.length - gapped.gapStart, 0, 0 });
    m_chunks.erase(m_chunks.begin() + chunk);
    m_starts.erase(m_starts.begin() + chunk);
    m_chunks.insert(m_chunks.begin() + chunk, sides.begin(), sides.end());
    m_starts.insert(m_starts.begin() + chunk, sides.size(), 0);
    updateStarts(chunk);
}

int GapText::cutWindow(int chunk, TextRange range)
{
    const int start = m_starts[std::size_t(chunk)];
    const int length = m_chunks[std::size_t(chunk)].length;
    const int window = std::max(kWindowLength, range.length);
    if (length <= window)
        return chunk;
    const int from = range.location - start;
    const int to = range.end() - start;
    const int spare = window - (to - from);
    const int windowStart
        = std::clamp(from - spare / 2, std::max(0, to - window), std::min(from, length - window));
    splitAt(start + windowStart);
    splitAt(start + windowStart + window);
    return chunkAt(start + windowStart);
}

void GapText::replaceChunks(TextRange range, QStringView text)
{
    if (m_size == 0) {
        m_chunks.clear();
        m_starts.clear();
    }
    splitAt(range.location);
    splitAt(range.end());
    const auto first = std::lower_bound(m_starts.begin(), m_starts.end(), range.location);
    const auto last = std::lower_bound(first, m_starts.end(), range.end());
    const std::ptrdiff_t at = first - m_starts.begin();
    m_chunks.erase(m_chunks.begin() + at, m_chunks.begin() + (last - m_starts.begin()));
    m_starts.erase(first, last);
    std::vector<Chunk> pieces;
    for (qsizetype from = 0; from < text.size(); from += kPieceLength)
        pieces.push_back(
            ownChunk(text.sliced(from, std::min<qsizetype>(kPieceLength, text.size() - from)), 0));
    const qsizetype inserted = qsizetype(pieces.size());
    m_chunks.insert(m_chunks.begin() + at, std::make_move_iterator(pieces.begin()),
        std::make_move_iterator(pieces.end()));
    m_starts.insert(m_starts.begin() + at, std::size_t(inserted), 0);
    m_size += int(text.size()) - range.length;
    updateStarts(int(at));
    joinNeighbours(int(at + inserted));
    if (inserted > 0)
        joinNeighbours(int(at));
}

// Two neighbours that are one stretch of one buffer become one chunk again; two short ones are
// copied into one, so that edits at many places do not leave the text in ever more chunks.
void GapText::joinNeighbours(int chunk)
{
    for (const int first : { chunk, chunk - 1 }) {
        if (first < 0 || first + 1 >= int(m_chunks.size()))
            continue;
        Chunk& a = m_chunks[std::size_t(first)];
        const Chunk& b = m_chunks[std::size_t(first) + 1];
        if (a.continuesInto(b)) {
            a.length += b.length;
            m_chunks.erase(m_chunks.begin() + first + 1);
            m_starts.erase(m_starts.begin() + first + 1);
        } else if (a.length + b.length <= kPieceLength
            && std::min(a.length, b.length) < kPieceLength / 4) {
            join(first, first + 1);
        }
    }
}

void GapText::join(int first, int last) const
{
    const int start = m_starts[std::size_t(first)];
    const int length = m_starts[std::size_t(last)] + m_chunks[std::size_t(last)].length - start;
    QString buffer;
    buffer.reserve(length);
    for (int chunk = first; chunk <= last; ++chunk) {
        Chunk& piece = m_chunks[std::size_t(chunk)];
        piece.read(0, piece.length, [&](QStringView part) {
            buffer.append(part);
            return true;
        });
        // No view shows narrow characters: those need not be kept.
        if (!piece.isNarrow())
            m_retired.push_back(std::move(piece.buffer));
    }
    m_chunks[std::size_t(first)] = { std::move(buffer), 0, length, 0, 0 };
    m_chunks.erase(m_chunks.begin() + first + 1, m_chunks.begin() + last + 1);
    m_starts.erase(m_starts.begin() + first + 1, m_starts.begin() + last + 1);
    m_lastChunk.store(first, std::memory_order_relaxed);
}

void GapText::updateStarts(int from) const
{
    for (std::size_t i = std::size_t(std::max(0, from)); i < m_chunks.size(); ++i)
        m_starts[i] = i == 0 ? 0 : m_starts[i - 1] + m_chunks[i - 1].length;
    if (m_lastChunk.load(std::memory_order_relaxed) >= int(m_chunks.size()))
        m_lastChunk.store(0, std::memory_order_relaxed);
}

void GapText::Chunk::replace(TextRange range, QStringView text, bool typing)
{
    const int delta = int(text.size()) - range.length;
    if (gapLength == 0 && (length < kMinimumSize || !typing)) {
        // QString::replace builds a new string whenever the text grows; remove and insert move
        // the tail in place instead.
        if (range.length == text.size()) {
            buffer.replace(range.location, range.length, text.constData(), text.size());
        } else {
            buffer.remove(range.location, range.length);
            buffer.insert(range.location, text);
        }
        length += delta;
        return;
    }
    if (gapLength == 0)
        gapStart = range.location;
    else
        moveGap(range.location);
    gapLength += range.length; // the replaced characters join the gap
    if (text.size() > gapLength)
        openGap(gapStart, int(text.size()));
    std::copy(text.begin(), text.end(), buffer.data() + gapStart);
    gapStart += int(text.size());
    gapLength -= int(text.size());
    length += delta;
}

// Copies read the characters on either side of the gap; what lies in it is nobody's but this
// chunk's. With copies taken at several moments, only what was gap at each of them is.
void GapText::Chunk::freezeGap()
{
    const bool unread = buffer.isDetached();
    frozenFrom = unread ? gapStart : std::max(frozenFrom, gapStart);
    frozenTo = unread ? gapStart + gapLength : std::min(frozenTo, gapStart + gapLength);
    frozenTo = std::max(frozenFrom, frozenTo);
}

// Typing and deleting at the gap of a buffer that copies share moves no characters: deleted ones
// join the gap, and new ones are written where no copy reads.
bool GapText::Chunk::editsWithinFrozenGap(TextRange range, int inserted) const
{
    if (gapLength == 0 || start != 0 || buffer.size() != length + gapLength
        || range.location > gapStart || range.end() < gapStart || range.end() > length)
        return false;
    return inserted == 0
        || (inserted <= gapLength + range.length && range.location >= frozenFrom
            && range.location + inserted <= frozenTo);
}

void GapText::Chunk::replaceWithinFrozenGap(TextRange range, QStringView text)
{
    gapLength += range.length;
    gapStart = range.location;
    // Not data(): that would copy the buffer the copies share; they never read these characters.
    QChar* gap = const_cast<QChar*>(buffer.constData()) + gapStart;
    std::copy(text.begin(), text.end(), gap);
    gapStart += int(text.size());
    gapLength -= int(text.size());
    length += int(text.size()) - range.length;
}

GapText::Chunk GapText::Chunk::slice(int from, int count) const
{
    Chunk part { buffer, start + from, count, 0, 0 };
    part.narrow = narrow;
    return part;
}

bool GapText::Chunk::continuesInto(const Chunk& next) const
{
    if (gapLength > 0 || next.gapLength > 0 || isNarrow() != next.isNarrow()
        || start + length != next.start)
        return false;
    return isNarrow() ? narrow.constData() == next.narrow.constData()
                      : buffer.constData() == next.buffer.constData();
}

bool GapText::Chunk::read(int from, int to, Take take) const
{
    if (isNarrow()) {
        char16_t piece[kWidenedPiece];
        for (int at = from; at < to; at += kWidenedPiece) {
            const int count = std::min(kWidenedPiece, to - at);
            widenInto(narrow.constData() + start + at, count, piece);
            if (!take(QStringView(piece, count)))
                return false;
        }
        return true;
    }
    const QChar* data = buffer.constData() + start;
    if (from < gapStart && !take(QStringView(data + from, std::min(to, gapStart) - from)))
        return false;
    if (to > gapStart) {
        const int after = std::max(from, gapStart);
        return take(QStringView(data + after + gapLength, to - after));
    }
    return true;
}

// Moves what lies after the gap back against what lies before it.
void GapText::Chunk::closeGap()
{
    if (gapLength == 0)
        return;
    QChar* data = buffer.data();
    const qsizetype after = buffer.size() - gapStart - gapLength;
    std::memmove(data + gapStart, data + gapStart + gapLength, sizeof(QChar) * after);
    buffer.resize(gapStart + after); // keeps the capacity for the next gap
    gapStart = 0;
    gapLength = 0;
}

// Only the characters between the gap's old and new place move.
void GapText::Chunk::moveGap(int location)
{
    if (location == gapStart)
        return;
    QChar* data = buffer.data();
    if (location < gapStart) {
        std::memmove(
            data + location + gapLength, data + location, sizeof(QChar) * (gapStart - location));
    } else {
        std::memmove(
            data + gapStart, data + gapStart + gapLength, sizeof(QChar) * (location - gapStart));
    }
    gapStart = location;
}

// Widens the gap at location (where it is, when open) to hold at least needed characters, with
// room to spare for the edits that follow.
void GapText::Chunk::openGap(int location, int needed)
{
    gapStart = location;
    const int extra = std::max(kMinimumGap, length / 256) + std::max(0, needed - gapLength);
    const qsizetype from = gapStart + gapLength;
    const qsizetype after = buffer.size() - from;
    const qsizetype grown = buffer.size() + extra;
    if (grown <= buffer.capacity()) {
        buffer.resize(grown);
        QChar* data = buffer.data();
        std::memmove(data + from + extra, data + from, sizeof(QChar) * after);
    } else {
        // A larger buffer: the characters are copied once, around the gap.
        QString larger(grown + grown / 8, Qt::Uninitialized);
        larger.resize(grown);
        const QChar* old = buffer.constData();
        QChar* data = larger.data();
        std::copy(old, old + gapStart, data);
        std::copy(old + from, old + from + after, data + from + extra);
        buffer = std::move(larger);
    }
    gapLength += extra;
}

} // namespace wendroft
