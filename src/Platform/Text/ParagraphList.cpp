/*
 * Answers which paragraph holds a text offset or a y, and where a paragraph starts, for texts of
 * many paragraphs. Paragraphs are small records packed in chunks, and three Fenwick trees hold the
 * chunks' counts, lengths and heights, so a lookup picks the chunk in the trees and then walks
 * only that chunk's records. A change writes the records first, then the chunk's own totals, then
 * the trees, and it drops the cursor that remembers the last paragraph read. Layouts hang off
 * their chunk in a list sorted by local index. The methods of ParagraphLayout find and move the
 * lines inside one such layout.
 */
#include "Platform/Text/ParagraphList.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace wendroft {

// Merges one edit into the damage, whose end is kept in offsets of the text after the edit. An end
// at or past the edit's old end moves with the text: damage 10 to 12 with 3 characters inserted at
// 4 becomes 4 to 15. Otherwise the damage stretches to the edit's new end: 5 to 8 with 1 character
// inserted at 20 becomes 5 to 21.
void LayoutDamage::add(int location, int length, int changeInLength)
{
    const int oldEnd = location + length - changeInLength;
    to = to >= oldEnd ? to + changeInLength : location + length;
    from = std::min(from, location);
    delta += changeInLength;
}

// Needs at least one line, whereas lineIndexAt answers 0 even without lines.
LineBox ParagraphLayout::lineAt(int offset) const
{
    Q_ASSERT(!lines.empty());
    return lines[std::size_t(lineIndexAt(offset))];
}

namespace {

// The index of the first line for which after holds (lines.size() when none); after holds for
// every line past one it holds for.
template <typename Predicate> std::size_t firstLineWhere(const LineBoxes& lines, Predicate after)
{
    std::size_t low = 0;
    std::size_t high = lines.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (after(lines[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

int ParagraphLayout::lineIndexAt(int offset) const
{
    const std::size_t after
        = firstLineWhere(lines, [offset](const LineBox& line) { return offset < line.start; });
    return after == 0 ? 0 : int(after) - 1;
}

// Takes the first line whose bottom lies below y, so a y in a gap between two lines gives the
// lower one. Past the last bottom the last line answers, and without lines the result is 0.
int ParagraphLayout::lineIndexAtY(qreal y) const
{
    const std::size_t below
        = firstLineWhere(lines, [y](const LineBox& line) { return y < line.rect.bottom(); });
    return std::min(int(below), std::max(0, int(lines.size()) - 1));
}

// Moves the boxes of the lines and attachments, and also the text lines of pieces that still have
// their shaping. A piece without shaping needs nothing more, as its lines are placed from their
// boxes when it is shaped again.
void ParagraphLayout::translate(qreal dy)
{
    // The boxes are read and written back as copies. A QTextLine, in contrast, is a handle into
    // its QTextLayout, so setting its position moves the line in the layout itself.
    for (std::size_t n = 0; n < lines.size(); ++n) {
        LineBox line = lines[n];
        line.rect.translate(0, dy);
        line.usedRect.translate(0, dy);
        lines.set(n, line);
        const LayoutPiece& piece = pieces[std::size_t(line.piece)];
        if (piece.textLayout) {
            // Placed from its line's box as the layout placed it: moved step by step, the 64ths
            // its position is cut to would add up and its glyphs drift.
            QTextLine text = piece.textLayout->lineAt(line.textLine);
            text.setPosition(
                QPointF(text.position().x(), line.rect.top() + line.baseline - text.ascent()));
        }
    }
    for (AttachmentBox& attachment : attachments)
        attachment.frame.translate(0, dy);
}

void ParagraphLayout::shiftSideways(qreal dx)
{
    for (std::size_t n = 0; n < lines.size(); ++n) {
        LineBox line = lines[n];
        const LayoutPiece& piece = pieces[std::size_t(line.piece)];
        if (piece.textLayout) {
            // The line is placed where a new layout in its band would place it: moved step by
            // step, the 64ths its position is cut to would add up and its glyphs drift. Cut
            // toward zero, it stands less than a 64th from its inset into the band.
            QTextLine text = piece.textLayout->lineAt(line.textLine);
            const qreal x = text.position().x();
            // Recovers the inset the position had before it was cut to 64ths. With the rect at
            // 10.3 and an inset of 5, 15.3 was stored as 979/64 = 15.296875; the difference times
            // 64 is 319.8, which rounds up to 320, and 320/64 gives 5 again. A negative position
            // was cut upwards, so it is rounded down instead.
            const qreal cut = (x - line.rect.left()) * 64;
            const qreal inset = (x > 0 ? std::ceil(cut) : std::floor(cut)) / 64;
            text.setPosition(QPointF(line.rect.left() + dx + inset, text.position().y()));
        }
        // The rect moves only now, since the inset above is measured against its old left edge.
        line.rect.translate(dx, 0);
        line.usedRect.translate(dx, 0);
        lines.set(n, line);
    }
    for (AttachmentBox& attachment : attachments)
        attachment.frame.translate(dx, 0);
    // A layout belonging to a cell also carries the cell's frame and text edge, which must keep
    // their distance to the lines.
    if (cell) {
        cell->frame.translate(dx, 0);
        cell->textLeft += dx;
    }
}

// A piece ends where the next one starts. The last one ends at linesEnd, where the laid out lines
// stop, which may be short of the paragraph's end.
int ParagraphLayout::pieceEnd(int piece) const
{
    return std::size_t(piece) + 1 < pieces.size() ? pieces[std::size_t(piece) + 1].start : linesEnd;
}

// Converts the piece's start into an index of the paragraph's layout, in which the preedit text is
// counted too. It matches Paragraph::base() in ParagraphLayouter, and the two must agree for
// offsets within a shaped piece to hold.
int ParagraphLayout::pieceBase(int piece) const
{
    return preedit.layoutEnd(pieces[std::size_t(piece)].start);
}

bool ParagraphLayout::isShaped(const LineBox& line) const
{
    return pieces[std::size_t(line.piece)].textLayout != nullptr;
}

// Only for a line whose piece is shaped (see isShaped), as the piece's text layout is used without
// a check.
LineText ParagraphLayout::lineText(const LineBox& line) const
{
    const LayoutPiece& piece = pieces[std::size_t(line.piece)];
    return LineText(piece.textLayout->lineAt(line.textLine), pieceBase(line.piece));
}

int ParagraphLayout::shapedPieces() const
{
    return int(std::count_if(pieces.begin(), pieces.end(),
        [](const LayoutPiece& piece) { return piece.textLayout != nullptr; }));
}

// Drops the QTextLayouts but keeps lines, boxes and piece starts, so lookups by offset or y go on
// working and ParagraphLayouter::reshape can restore a piece.
void ParagraphLayout::freeShaping()
{
    for (LayoutPiece& piece : pieces)
        piece.setShaping(nullptr);
}

// Node i, counted from 1, sums as many values ending at the i-th as its lowest set bit says: node
// 6 covers values 5 and 6, node 8 covers values 1 to 8. Slot 0 stays unused. Building takes one
// pass, because a node is complete when the loop reaches it and can then hand its sum to its
// parent.
template <typename T> void ParagraphList::Fenwick<T>::build(const std::vector<T>& values)
{
    m_tree.assign(values.size() + 1, T());
    for (std::size_t i = 1; i < m_tree.size(); ++i) {
        m_tree[i] += values[i - 1];
        // i & (~i + 1) is the lowest set bit of i. Adding it leads to the next node that covers
        // this one, for example from 5 to 6 to 8.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent < m_tree.size())
            m_tree[parent] += m_tree[i];
    }
}

// index counts from 0, nodes from 1. Only the nodes covering the value are touched: index 4
// changes nodes 5, 6 and 8 as far as they exist.
template <typename T> void ParagraphList::Fenwick<T>::add(int index, T delta)
{
    for (std::size_t i = std::size_t(index) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

template <typename T> void ParagraphList::Fenwick<T>::push(T value)
{
    // The new node covers its own value and the nodes below it that its range takes in.
    const std::size_t i = m_tree.size();
    m_tree.push_back(value + prefix(int(i) - 1) - prefix(int(i - (i & (~i + 1)))));
}

template <typename T> void ParagraphList::Fenwick<T>::pop()
{
    // No other node covers the last one's value.
    m_tree.pop_back();
}

// Sums the first count values by removing the lowest set bit each time: for 7 it adds nodes 7, 6
// and 4. A count of 0 gives 0.
template <typename T> T ParagraphList::Fenwick<T>::prefix(int count) const
{
    T sum = T();
    for (std::size_t i = std::size_t(count); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

// Says how many leading values fit in bound together, which is also the index of the value that
// bound falls into. With values 3, 2, 4 and bound 4, node 2 (5) is too much and node 1 (3) fits,
// so the answer is 1. Values must not be negative, or the descent could skip the right node.
// Values of 0 are stepped over.
template <typename T> int ParagraphList::Fenwick<T>::countUpTo(T bound) const
{
    const std::size_t n = m_tree.size() - 1;
    std::size_t position = 0;
    for (std::size_t step = n == 0 ? 0 : std::bit_floor(n); step > 0; step >>= 1) {
        if (position + step <= n && m_tree[position + step] <= bound) {
            position += step;
            bound -= m_tree[position];
        }
    }
    return int(position);
}

// local may equal the number of records, which gives the chunk's total; resumChunk and replace use
// it that way.
int ParagraphList::Chunk::lengthBefore(int local) const
{
    int sum = 0;
    for (int i = 0; i < local; ++i)
        sum += records[std::size_t(i)].length();
    return sum;
}

qreal ParagraphList::Chunk::heightBefore(int local) const
{
    qreal sum = 0;
    for (int i = 0; i < local; ++i)
        sum += records[std::size_t(i)].height;
    return sum;
}

// Relies on layouts being sorted by local index. The pointer returned leads into that vector, so
// it holds only until a layout is added or erased. nullptr means the paragraph has no layout.
std::unique_ptr<ParagraphLayout>* ParagraphList::Chunk::findLayout(int local)
{
    const auto found
        = std::ranges::lower_bound(layouts, local, {}, [](const auto& item) { return item.first; });
    return found != layouts.end() && found->first == local ? &found->second : nullptr;
}

const std::unique_ptr<ParagraphLayout>* ParagraphList::Chunk::findLayout(int local) const
{
    return const_cast<Chunk*>(this)->findLayout(local);
}

// Tells whether there was a layout, so that the caller can adjust m_layoutCount, which the chunk
// does not know.
bool ParagraphList::Chunk::eraseLayout(int local)
{
    const auto found
        = std::ranges::lower_bound(layouts, local, {}, [](const auto& item) { return item.first; });
    if (found == layouts.end() || found->first != local)
        return false;
    layouts.erase(found);
    return true;
}

// With chunks of 3, 2 and 4 paragraphs, index 4 passes one chunk and lands in chunk 1 at local 1.
ParagraphList::Place ParagraphList::placeOf(int index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    const int chunk = m_chunkCounts.countUpTo(index);
    return { chunk, index - m_chunkCounts.prefix(chunk) };
}

// Remembers the last paragraph asked for, so repeated questions about it and walks forward one by
// one skip the trees. The reference returned is the shared cursor, which the next call may move.
// It is only right while lengths, heights and places stay as they are, hence the forgetCursor
// calls in the methods that change them.
const ParagraphList::Cursor& ParagraphList::cursorAt(int index) const
{
    Q_ASSERT(index >= 0 && index < m_count);
    Cursor& cursor = m_cursor;
    if (cursor.index == index)
        return cursor;
    if (cursor.index >= 0 && index == cursor.index + 1) {
        const Record& before = record(cursor.place);
        // Start and top are carried forward only if they were known, by the paragraph being left;
        // this must happen before the place moves on. Unknown ones stay unset until start() or
        // top() needs them.
        if (cursor.start)
            *cursor.start += before.length();
        if (cursor.top)
            *cursor.top += qreal(before.height);
        Place next { cursor.place.chunk, cursor.place.local + 1 };
        while (std::size_t(next.local) >= m_chunks[std::size_t(next.chunk)].records.size())
            next = { next.chunk + 1, 0 };
        cursor.index = index;
        cursor.place = next;
        return cursor;
    }
    cursor = Cursor { index, placeOf(index), std::nullopt, std::nullopt };
    return cursor;
}

int ParagraphList::length(int index) const
{
    return record(cursorAt(index).place).length();
}

qreal ParagraphList::height(int index) const
{
    return record(cursorAt(index).place).height;
}

bool ParagraphList::isExact(int index) const
{
    return record(cursorAt(index).place).exact();
}

ParagraphLayout* ParagraphList::layout(int index) const
{
    const Place place = cursorAt(index).place;
    const auto* found = m_chunks[std::size_t(place.chunk)].findLayout(place.local);
    return found ? found->get() : nullptr;
}

// An index at or past the count gives the text's whole length, so start(index + 1) is a
// paragraph's end even for the last one.
int ParagraphList::start(int index) const
{
    if (index >= m_count)
        return m_chunkLengths.prefix(chunkCount());
    cursorAt(index);
    if (!m_cursor.start) {
        const Place place = m_cursor.place;
        m_cursor.start = m_chunkLengths.prefix(place.chunk)
            + m_chunks[std::size_t(place.chunk)].lengthBefore(place.local);
    }
    return *m_cursor.start;
}

qreal ParagraphList::top(int index) const
{
    if (index >= m_count)
        return totalHeight();
    cursorAt(index);
    if (!m_cursor.top) {
        const Place place = m_cursor.place;
        m_cursor.top = m_chunkHeights.prefix(place.chunk)
            + m_chunks[std::size_t(place.chunk)].heightBefore(place.local);
    }
    return *m_cursor.top;
}

// Answers from the cursor's paragraph or the one after it, provided the cursor's start is known;
// nullopt sends indexAt to the trees. An offset equal to a paragraph's end belongs to the next
// paragraph.
std::optional<int> ParagraphList::indexNearCursor(int offset) const
{
    if (m_cursor.index < 0 || !m_cursor.start || offset < *m_cursor.start)
        return std::nullopt;
    const int end = *m_cursor.start + record(m_cursor.place).length();
    if (offset < end)
        return m_cursor.index;
    // The next paragraph is read where it lies: the cursor moves there only when it answers.
    const int next = m_cursor.index + 1;
    if (next >= m_count)
        return std::nullopt;
    Place place { m_cursor.place.chunk, m_cursor.place.local + 1 };
    while (std::size_t(place.local) >= m_chunks[std::size_t(place.chunk)].records.size())
        place = { place.chunk + 1, 0 };
    if (offset >= end + record(place).length())
        return std::nullopt;
    cursorAt(next);
    return next;
}

// Returns -1 only for an empty list. Negative offsets count as 0, and offsets from the text's
// length on give the last paragraph, even when that one is empty.
int ParagraphList::indexAt(int offset) const
{
    if (m_count == 0)
        return -1;
    offset = std::max(0, offset);
    if (const auto near = indexNearCursor(offset))
        return *near;
    const int chunk = m_chunkLengths.countUpTo(offset);
    if (chunk >= chunkCount())
        return m_count - 1;
    int rest = offset - m_chunkLengths.prefix(chunk);
    int index = m_chunkCounts.prefix(chunk);
    // A paragraph of length 0 is passed over: with lengths 5, 0 and 3, offset 5 leaves a rest of 0
    // and stops at the third.
    for (const Record& record : m_chunks[std::size_t(chunk)].records) {
        if (record.length() > rest)
            break;
        rest -= record.length();
        ++index;
    }
    return std::min(index, m_count - 1);
}

int ParagraphList::indexAtY(qreal y) const
{
    if (m_count == 0)
        return -1;
    y = std::max<qreal>(0, y);
    const int chunk = m_chunkHeights.countUpTo(y);
    if (chunk >= chunkCount())
        return m_count - 1;
    // Like the chunks', the paragraphs' sums are compared whole, so that a paragraph's top
    // always finds that paragraph.
    const qreal base = m_chunkHeights.prefix(chunk);
    qreal sum = 0;
    int index = m_chunkCounts.prefix(chunk);
    for (const Record& record : m_chunks[std::size_t(chunk)].records) {
        if (base + sum + record.height > y)
            break;
        sum += record.height;
        ++index;
    }
    return std::min(index, m_count - 1);
}

// Gives the first paragraph from from on, itself included, whose height is only estimated, or the
// count when there is none. It reads record after record, so long exact stretches cost time.
int ParagraphList::nextEstimated(int from) const
{
    from = std::max(0, from);
    if (from >= m_count)
        return m_count;
    const Place place = placeOf(from);
    int index = from;
    for (std::size_t c = std::size_t(place.chunk); c < m_chunks.size(); ++c) {
        const std::vector<Record>& records = m_chunks[c].records;
        for (std::size_t l = c == std::size_t(place.chunk) ? std::size_t(place.local) : 0;
             l < records.size(); ++l, ++index) {
            if (!records[l].exact())
                return index;
        }
    }
    return m_count;
}

// The mirror of nextEstimated: from is included, and -1 means none.
int ParagraphList::previousEstimated(int from) const
{
    from = std::min(from, m_count - 1);
    if (from < 0)
        return -1;
    const Place place = placeOf(from);
    int index = from;
    for (int c = place.chunk; c >= 0; --c) {
        const std::vector<Record>& records = m_chunks[std::size_t(c)].records;
        for (int l = c == place.chunk ? place.local : int(records.size()) - 1; l >= 0;
             --l, --index) {
            if (!records[std::size_t(l)].exact())
                return index;
        }
    }
    return -1;
}

// Returns whether the height changed, not whether exactness did. The comparison is between stored
// floats: 20.1 set twice reports no change the second time, while comparing the float with the
// qreal would report one each time.
bool ParagraphList::setHeight(int index, qreal height, bool exact)
{
    forgetCursor();
    const Place place = placeOf(index);
    Record& entry = record(place);
    const float stored = float(height);
    const bool changed = entry.height != stored;
    if (entry.exact() != exact)
        m_exactCount += exact ? 1 : -1;
    // Length and exactness share one field, so the length is written back along with the flag.
    entry.bits = quint32(entry.length()) | (exact ? kExactBit : 0);
    entry.height = stored;
    if (changed)
        resumChunk(place.chunk);
    return changed;
}

// Sets the heights of consecutive paragraphs from first on, which must not run past the last one.
// Each chunk is summed once when the walk leaves it, not once per paragraph.
bool ParagraphList::setHeights(int first, const std::vector<Height>& heights)
{
    forgetCursor();
    if (heights.empty())
        return false;
    Place place = placeOf(first);
    bool changed = false;
    bool chunkChanged = false;
    for (const Height& height : heights) {
        Record& entry = record(place);
        const float stored = float(height.height);
        chunkChanged = chunkChanged || entry.height != stored;
        if (entry.exact() != height.exact)
            m_exactCount += height.exact ? 1 : -1;
        entry.bits = quint32(entry.length()) | (height.exact ? kExactBit : 0);
        entry.height = stored;
        if (++place.local < int(m_chunks[std::size_t(place.chunk)].records.size()))
            continue;
        if (chunkChanged)
            resumChunk(place.chunk);
        changed = changed || chunkChanged;
        chunkChanged = false;
        // Going straight to local 0 relies on chunks never being empty; append, removeLast and
        // replace keep it so.
        ++place.chunk;
        place.local = 0;
    }
    // Covers a walk that ended inside a chunk. If it ended at a chunk's end, chunkChanged is false
    // here and place.chunk, possibly past the last chunk, is not used.
    if (chunkChanged)
        resumChunk(place.chunk);
    return changed || chunkChanged;
}

void ParagraphList::setExact(int index, bool exact)
{
    forgetCursor();
    Record& entry = record(placeOf(index));
    if (entry.exact() == exact)
        return;
    m_exactCount += exact ? 1 : -1;
    entry.bits = quint32(entry.length()) | (exact ? kExactBit : 0);
}

// Takes ownership of the layout and replaces the paragraph's old one; nullptr removes it, so no
// empty entry is ever stored. Heights are left alone: the caller sets them separately.
void ParagraphList::setLayout(int index, std::unique_ptr<ParagraphLayout> layout)
{
    const Place place = placeOf(index);
    Chunk& chunk = m_chunks[std::size_t(place.chunk)];
    const auto at = std::ranges::lower_bound(
        chunk.layouts, place.local, {}, [](const auto& item) { return item.first; });
    if (at != chunk.layouts.end() && at->first == place.local) {
        if (layout) {
            at->second = std::move(layout);
        } else {
            chunk.layouts.erase(at);
            --m_layoutCount;
        }
    } else if (layout) {
        // lower_bound also gives the spot that keeps the list sorted for the binary searches.
        chunk.layouts.emplace(at, place.local, std::move(layout));
        ++m_layoutCount;
    }
}

// Hands the layout to the caller and leaves the record as it was, its height and exact flag
// included.
std::unique_ptr<ParagraphLayout> ParagraphList::takeLayout(int index)
{
    const Place place = placeOf(index);
    Chunk& chunk = m_chunks[std::size_t(place.chunk)];
    const auto at = std::ranges::lower_bound(
        chunk.layouts, place.local, {}, [](const auto& item) { return item.first; });
    if (at == chunk.layouts.end() || at->first != place.local)
        return nullptr;
    std::unique_ptr<ParagraphLayout> layout = std::move(at->second);
    chunk.layouts.erase(at);
    --m_layoutCount;
    return layout;
}

// Visits in paragraph order. visit must not add or remove layouts, as that would change the vector
// being walked.
void ParagraphList::forEachLayout(
    const std::function<void(int index, ParagraphLayout&)>& visit) const
{
    int first = 0;
    for (const Chunk& chunk : m_chunks) {
        for (const auto& [local, layout] : chunk.layouts)
            visit(first + local, *layout);
        first += int(chunk.records.size());
    }
}

// last is included. Only the chunks that overlap the range are opened, and a negative first counts
// as 0.
void ParagraphList::forEachLayout(
    int first, int last, const std::function<void(int index, ParagraphLayout&)>& visit) const
{
    if (first > last || first >= m_count)
        return;
    const Place place = placeOf(std::max(first, 0));
    int chunkFirst = std::max(first, 0) - place.local;
    for (auto chunk = m_chunks.begin() + place.chunk; chunk != m_chunks.end() && chunkFirst <= last;
         ++chunk) {
        for (const auto& [local, layout] : chunk->layouts) {
            const int index = chunkFirst + local;
            if (index >= first && index <= last)
                visit(index, *layout);
        }
        chunkFirst += int(chunk->records.size());
    }
}

// Heights keep their values and merely become estimates again, so the chunk totals and trees still
// hold.
void ParagraphList::forgetLayouts()
{
    forgetCursor();
    for (Chunk& chunk : m_chunks) {
        chunk.layouts.clear();
        for (Record& entry : chunk.records)
            entry.bits &= kLengthMask;
    }
    m_exactCount = 0;
    m_layoutCount = 0;
}

// The chunks the replaced paragraphs lie in give way to new ones holding what was before them
// in the first chunk, the new paragraphs and what was after them in the last chunk, packed
// evenly; the layouts kept move with their paragraphs.
void ParagraphList::replace(int first, int count, const std::vector<NewParagraph>& added)
{
    forgetCursor();
    Q_ASSERT(first >= 0 && count >= 0 && first + count <= m_count);
    if (std::size_t(count) == added.size()) {
        // The usual keystroke: no paragraph comes or goes, so the sums change in place.
        for (int i = 0; i < count; ++i) {
            const Place place = placeOf(first + i);
            Record& entry = record(place);
            if (entry.exact())
                --m_exactCount;
            // The new record lacks the exact bit: a replaced paragraph starts over with an
            // estimate and no layout.
            entry = Record { quint32(added[std::size_t(i)].length),
                float(added[std::size_t(i)].estimatedHeight) };
            if (m_chunks[std::size_t(place.chunk)].eraseLayout(place.local))
                --m_layoutCount;
            resumChunk(place.chunk);
        }
        return;
    }
    // Here count is 0, so there is nothing to take out and the last chunk can simply grow.
    if (m_chunks.empty() || first == m_count) {
        for (const NewParagraph& paragraph : added)
            append(paragraph);
        return;
    }
    const Place from = placeOf(first);
    // For a pure insertion the head ends and the tail begins at the same place: inserting at local
    // 5 keeps records 0 to 4 before the new ones and those from 5 on after them.
    const Place to = count > 0 ? placeOf(first + count - 1) : from;
    const int lastChunk = count > 0 ? to.chunk : from.chunk;
    const int tailFrom = count > 0 ? to.local + 1 : from.local;

    std::vector<Record> records;
    std::vector<std::pair<int, std::unique_ptr<ParagraphLayout>>> layouts;
    Chunk& head = m_chunks[std::size_t(from.chunk)];
    records.insert(records.end(), head.records.begin(), head.records.begin() + from.local);
    for (auto& [local, layout] : head.layouts) {
        if (local < from.local)
            layouts.emplace_back(local, std::move(layout));
    }
    // The affected chunks are taken out of the counts whole, and what is kept is added back below.
    // Layouts already moved out still have their entries here, so the sizes are the full ones.
    for (int c = from.chunk; c <= lastChunk; ++c) {
        for (const Record& entry : m_chunks[std::size_t(c)].records)
            m_exactCount -= entry.exact() ? 1 : 0;
        m_layoutCount -= int(m_chunks[std::size_t(c)].layouts.size());
    }
    for (const NewParagraph& paragraph : added)
        records.push_back(Record { quint32(paragraph.length), float(paragraph.estimatedHeight) });
    Chunk& tail = m_chunks[std::size_t(lastChunk)];
    // Must be worked out before the tail's records are added. Replacing locals 5 to 7 by one
    // paragraph gives 6 records so far and a tail from 8, so the shift is -2 and local 8 becomes
    // 6.
    const int shift = int(records.size()) - tailFrom;
    for (auto& [local, layout] : tail.layouts) {
        if (local >= tailFrom)
            layouts.emplace_back(local + shift, std::move(layout));
    }
    records.insert(records.end(), tail.records.begin() + tailFrom, tail.records.end());
    for (const Record& entry : records)
        m_exactCount += entry.exact() ? 1 : 0;
    m_layoutCount += int(layouts.size());

    // Rounded up, so that no chunk exceeds kChunk; with no records left there are no chunks.
    const std::size_t pieces = (records.size() + kChunk - 1) / kChunk;
    std::vector<Chunk> packed(pieces);
    std::size_t next = 0;
    auto layout = layouts.begin();
    for (std::size_t p = 0; p < pieces; ++p) {
        // Dividing what remains by the chunks that remain spreads the records evenly: 10 records
        // over 3 chunks become 3, 3 and 4.
        const std::size_t size = (records.size() - next) / (pieces - p);
        Chunk& chunk = packed[p];
        chunk.records.assign(
            records.begin() + std::ptrdiff_t(next), records.begin() + std::ptrdiff_t(next + size));
        // The layouts are in order of their index, so one pass hands them all out, each made
        // relative to its chunk.
        for (; layout != layouts.end() && std::size_t(layout->first) < next + size; ++layout)
            chunk.layouts.emplace_back(layout->first - int(next), std::move(layout->second));
        chunk.length = chunk.lengthBefore(int(size));
        chunk.height = chunk.heightBefore(int(size));
        next += size;
    }
    m_count += int(added.size()) - count;
    m_chunks.erase(m_chunks.begin() + from.chunk, m_chunks.begin() + lastChunk + 1);
    // Chunks own their layouts through unique_ptr, so they are moved in rather than copied.
    m_chunks.insert(m_chunks.begin() + from.chunk, std::make_move_iterator(packed.begin()),
        std::make_move_iterator(packed.end()));
    rebuildSums();
}

// Adds an estimated paragraph without a layout. A new chunk gets a new node in each tree, while a
// chunk with room only has its nodes raised, so building a text paragraph by paragraph never
// rebuilds the trees.
void ParagraphList::append(NewParagraph paragraph)
{
    forgetCursor();
    const Record entry { quint32(paragraph.length), float(paragraph.estimatedHeight) };
    ++m_count;
    if (m_chunks.empty() || m_chunks.back().records.size() >= std::size_t(kChunk)) {
        Chunk& chunk = m_chunks.emplace_back();
        chunk.records.reserve(kChunk);
        chunk.records.push_back(entry);
        chunk.length = entry.length();
        chunk.height = entry.height;
        m_chunkCounts.push(1);
        m_chunkLengths.push(chunk.length);
        m_chunkHeights.push(chunk.height);
        return;
    }
    Chunk& chunk = m_chunks.back();
    chunk.records.push_back(entry);
    chunk.length += entry.length();
    chunk.height += qreal(entry.height);
    m_chunkCounts.add(chunkCount() - 1, 1);
    m_chunkLengths.add(chunkCount() - 1, entry.length());
    m_chunkHeights.add(chunkCount() - 1, qreal(entry.height));
}

void ParagraphList::removeLast()
{
    forgetCursor();
    Q_ASSERT(m_count > 0);
    const int last = chunkCount() - 1;
    Chunk& chunk = m_chunks.back();
    const Record entry = chunk.records.back();
    m_exactCount -= entry.exact() ? 1 : 0;
    // The layout goes first, as its local index is taken from the number of records before the
    // last is popped.
    if (chunk.eraseLayout(int(chunk.records.size()) - 1))
        --m_layoutCount;
    chunk.records.pop_back();
    --m_count;
    if (chunk.records.empty()) {
        m_chunks.pop_back();
        m_chunkCounts.pop();
        m_chunkLengths.pop();
        m_chunkHeights.pop();
        return;
    }
    chunk.length -= entry.length();
    chunk.height -= qreal(entry.height);
    m_chunkCounts.add(last, -1);
    m_chunkLengths.add(last, -entry.length());
    m_chunkHeights.add(last, -qreal(entry.height));
}

void ParagraphList::clear()
{
    forgetCursor();
    m_chunks.clear();
    m_count = 0;
    m_exactCount = 0;
    m_layoutCount = 0;
    rebuildSums();
}

// Sums the chunk anew from its records and gives the trees the difference, so it must run after
// the records change and while the chunk's own totals are still the old ones.
void ParagraphList::resumChunk(int chunk)
{
    forgetCursor();
    Chunk& entry = m_chunks[std::size_t(chunk)];
    const int length = entry.lengthBefore(int(entry.records.size()));
    const qreal height = entry.heightBefore(int(entry.records.size()));
    m_chunkLengths.add(chunk, length - entry.length);
    m_chunkHeights.add(chunk, height - entry.height);
    entry.length = length;
    entry.height = height;
}

// Each chunk keeps its own totals as it changes, so the trees over them cost a pass over the
// chunks, not over every paragraph.
void ParagraphList::rebuildSums()
{
    forgetCursor();
    std::vector<int> counts(m_chunks.size());
    std::vector<int> lengths(m_chunks.size());
    std::vector<qreal> heights(m_chunks.size());
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        const Chunk& chunk = m_chunks[i];
        counts[i] = int(chunk.records.size());
        lengths[i] = chunk.length;
        heights[i] = chunk.height;
    }
    m_chunkCounts.build(counts);
    m_chunkLengths.build(lengths);
    m_chunkHeights.build(heights);
}

// The members are defined in this source file, so the two types in use are instantiated here: int
// for counts and lengths, qreal for heights.
template class ParagraphList::Fenwick<int>;
template class ParagraphList::Fenwick<qreal>;

} // namespace wendroft
