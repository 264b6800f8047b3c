/*
 * Lays out the paragraphs of a text storage for one container and signals what has to be redrawn.
 * An edit enters at processEditing, which drops the touched layouts or marks damage in them and
 * leaves old or estimated heights in the paragraph list. Layout proper waits until a paragraph is
 * asked for: layOutUnit then lays it out, with its whole table if it is a cell, and reports
 * changed heights. Idle layout takes the same path below that, through layOutUnitQuietly, and does
 * its own reporting. The layout epoch goes up when edits or indexing make layouts stale, which
 * sends idle layout back to the view.
 */
#include "Platform/Text/LayoutManager.h"

#include "Platform/Text/ParagraphIndexer.h"
#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/TableLayouter.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <QFontMetricsF>

#include <algorithm>
#include <limits>
#include <utility>

namespace wendroft {

namespace {

// An empty text, or one ending in a paragraph break, has an extra line below its last paragraph.
bool endsInParagraphBreak(const AttributedString& text)
{
    // The empty text has to be answered first, as the lookup below would ask for the character at
    // -1.
    if (text.isEmpty())
        return true;
    const QChar last = text.characterAt(text.length() - 1);
    return last == QLatin1Char('\n') || last == QLatin1Char('\r')
        || last == QChar(QChar::ParagraphSeparator);
}

// Whether an edit stayed inside one paragraph's content, so that no paragraph starts or ends
// anew: no terminator put in, none taken out (the removed characters end at least two before
// the paragraph's end, clear of a CRLF). The paragraph then needs no scan, however long it is.
bool typedWithin(const ParagraphList& paragraphs, const AttributedString& text,
    const TextStorageEdit& edit, int first, int last)
{
    // If the removed characters took a terminator with them, their old end lies in a later
    // paragraph than their start.
    if (first != last)
        return false;
    const QStringView inserted = text.string(edit.range);
    if (std::any_of(inserted.begin(), inserted.end(), isParagraphTerminator))
        return false;
    // The list still holds the lengths from before the edit, so the end goes back to old offsets:
    // 3 characters typed at 10 give a range ending at 13, a change of 3 and an old end of 10.
    const int oldEnd = edit.range.end() - edit.changeInLength;
    const TextRange paragraph = paragraphs.range(first);
    // In a paragraph covering 0 to 20 the old end may be 18 at most, which leaves the characters
    // at 18 and 19 untouched.
    return oldEnd <= paragraph.end() - 2;
}

} // namespace

// Members are initialised in the order of their declaration, and the indexer and the tables are
// given the dereferenced list, so m_paragraphs has to be declared ahead of both.
LayoutManager::LayoutManager(QObject* parent)
    : QObject(parent)
    , m_paragraphs(std::make_unique<ParagraphList>())
    , m_indexer(*m_paragraphs)
    , m_tableScroller(*this)
    , m_tables(*m_paragraphs, m_storage)
    , m_cellEdits(*this)
{ }

LayoutManager::~LayoutManager()
{
    // Storage and container both refer back to this object; either link left in place would point
    // at a destroyed manager.
    if (m_storage)
        m_storage->removeLayoutManager(this);
    if (m_container)
        m_container->m_layoutManager = nullptr;
}

void LayoutManager::setTextStorage(TextStorage* storage)
{
    // Setting the same storage again must not reach rebuildParagraphs, which throws away every
    // layout. A null storage is accepted and ends in an empty list.
    if (m_storage == storage)
        return;
    if (m_storage)
        m_storage->removeLayoutManager(this);
    m_storage = storage;
    if (m_storage)
        m_storage->addLayoutManager(this);
    rebuildParagraphs();
}

void LayoutManager::setTextContainer(TextContainer* container)
{
    if (m_container == container)
        return;
    if (m_container)
        m_container->m_layoutManager = nullptr;
    m_container = container;
    if (m_container)
        m_container->m_layoutManager = this;
    rebuildParagraphs();
}

std::optional<TextRange> LayoutManager::indexedParagraphRange(int location) const
{
    if (!m_storage)
        return std::nullopt;
    return m_indexer.paragraphRange(m_storage->text(), m_storage->characterRevision(), location);
}

qreal LayoutManager::defaultLineHeight(const QFont& font)
{
    // A negative leading is taken as zero: ascent 12, descent 4 and leading -1 give 16, not 15.
    const QFontMetricsF metrics(font);
    return metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading());
}

qreal LayoutManager::defaultBaselineOffset(const QFont& font)
{
    return QFontMetricsF(font).ascent();
}

int LayoutManager::numberOfGlyphs() const
{
    // One glyph is counted for each character, so this doubles as the upper bound for character
    // locations throughout the class.
    return m_storage ? m_storage->length() : 0;
}

qreal LayoutManager::containerWidth() const
{
    return m_container ? m_container->width() : TextContainer::kUnlimited;
}

void LayoutManager::rebuildParagraphs()
{
    // Whatever was derived from the old paragraphs goes first, then the text is cut anew. The
    // extra line is brought up to date before the signals, because documentHeight, which a
    // listener may ask for, adds its height.
    ++m_layoutEpoch;
    m_tables.forget();
    m_cellEdits.forget();
    m_shaping.reset();
    m_usedWidth.reset();
    if (m_storage && m_container) {
        ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
        m_indexer.rebuild(
            layouter, m_storage->text(), containerWidth(), m_storage->characterRevision());
    } else {
        m_indexer.clear();
    }
    updateExtraLine();
    emit usedRectChanged();
    emit displayInvalidated(QRectF(0, 0, containerWidth(), TextContainer::kUnlimited));
}

// Storage and container are dereferenced unchecked, so both must be set. Cutting the tail changes
// the paragraphs, so cached table units are forgotten and the epoch goes up: idle layout remembers
// its place by paragraph index.
void LayoutManager::indexTail(int characters)
{
    ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
    const qreal top
        = m_indexer.indexTail(layouter, m_storage->text(), containerWidth(), characters);
    m_tables.forget();
    ++m_layoutEpoch;
    emit usedRectChanged();
    emit displayInvalidated(QRectF(0, top, containerWidth(), TextContainer::kUnlimited));
}

int LayoutManager::paragraphAt(int offset)
{
    while (m_indexer.isIndexing()) {
        const int tailStart = m_indexer.tailStart();
        if (offset < tailStart)
            break;
        // Asks for enough to take in the offset itself: with the tail at 100000 and an offset of
        // 300000, at least 200001 characters.
        indexTail(std::max(ParagraphIndexer::kSlice, offset - tailStart + 1));
    }
    return m_paragraphs->indexAt(offset);
}

int LayoutManager::paragraphAtY(qreal y)
{
    // Goes a slice at a time, since how much text lies above y is not known beforehand. The index
    // is looked up afresh on each round because indexing replaces guessed heights.
    while (m_indexer.isUnindexedTail(m_paragraphs->indexAtY(y)))
        indexTail(ParagraphIndexer::kSlice);
    return m_paragraphs->indexAtY(y);
}

void LayoutManager::containerWidthChanged()
{
    // Paragraph boundaries do not depend on the width, so unlike rebuildParagraphs this keeps the
    // list and forgets only the layouts and what was measured from them.
    ++m_layoutEpoch;
    m_paragraphs->forgetLayouts();
    m_cellEdits.forget();
    m_shaping.reset();
    m_usedWidth.reset();
    updateExtraLine();
    emit usedRectChanged();
    emit displayInvalidated(QRectF(0, 0, containerWidth(), TextContainer::kUnlimited));
}

void LayoutManager::processEditing(TextStorage& storage, const TextStorageEdit& edit)
{
    // Without a container the list was left empty by rebuildParagraphs, so there is nothing to
    // update.
    if (&storage != m_storage || !m_container)
        return;
    // Moved ahead of the edit itself: applying it may end in rebuildParagraphs, whose
    // updateExtraLine compares the composition's location with the new text length.
    if (edit.mask.testFlag(TextEditFlag::Characters))
        m_composition.followEdit(edit.range, edit.changeInLength);
    if (edit.mask.testFlag(TextEditFlag::Characters))
        applyCharacterEdit(edit);
    else
        applyAttributeEdit(edit.range);
    // Set only once the list has taken in the edit; indexedParagraphRange passes the storage's
    // current revision with its question.
    m_indexer.setRevision(storage.characterRevision());
    // A composition on the extra line is laid out outside the list, and the edit may have added or
    // removed the final break that line depends on.
    if (m_composition.isActive())
        updateExtraLine();
}

void LayoutManager::applyCharacterEdit(const TextStorageEdit& edit)
{
    const AttributedString& text = m_storage->text();
    // An empty list has no paragraph to attach the edit to, so the first text put in is built from
    // scratch.
    if (m_paragraphs->count() == 0) {
        rebuildParagraphs();
        return;
    }
    if (m_cellEdits.typed(edit))
        return;
    m_tables.forget();
    m_cellEdits.settle();
    const int oldEnd = edit.range.end() - edit.changeInLength;
    int first = m_paragraphs->indexAt(edit.range.location);
    // A paragraph ending in a lone CR joins the next one when an LF arrives after it.
    if (first > 0 && edit.range.location == m_paragraphs->start(first)
        && text.characterAt(edit.range.location - 1) == QLatin1Char('\r'))
        --first;
    int last = m_paragraphs->indexAt(oldEnd);
    const int spanStart = m_paragraphs->start(first);
    // Starts come from the old list while the end is counted in the new text: after a paragraph of
    // 5, one of 7 that gained 2 characters spans 5 to 14.
    int spanEnd = m_paragraphs->start(last) + m_paragraphs->length(last) + edit.changeInLength;
    // The edit may have removed the span's last terminator: take in the paragraphs it joined.
    while (!ParagraphIndexer::isParagraphEnd(text, spanEnd) && last + 1 < m_paragraphs->count())
        spanEnd += m_paragraphs->length(++last);

    // Read before the list is replaced, as they tell how far the old text reached on screen. The
    // top of paragraph last + 1 serves as the bottom of the span.
    const qreal oldTop = m_paragraphs->top(first);
    const qreal oldBottom = m_paragraphs->top(last + 1);
    const qreal oldTotal = m_paragraphs->totalHeight();
    const int oldCount = last - first + 1;
    const bool typed = typedWithin(*m_paragraphs, text, edit, first, last);
    const std::vector<int> lengths = typed
        ? std::vector<int> { m_paragraphs->length(first) + edit.changeInLength }
        : ParagraphIndexer::paragraphLengths(text, { spanStart, spanEnd - spanStart });
    // An edit reaching into the unindexed rest has had all of it cut into paragraphs above,
    // unless it was typed inside it.
    if (m_indexer.isUnindexedTail(last) && !typed)
        m_indexer.endTail();
    std::vector<ParagraphList::NewParagraph> added;
    std::unique_ptr<ParagraphLayout> kept;
    if (int(lengths.size()) == oldCount) {
        // Same paragraphs, new text: their old heights are the best estimates until relayout.
        for (int i = 0; i < oldCount; ++i)
            added.push_back({ lengths[std::size_t(i)], m_paragraphs->height(first + i) });
        if (oldCount == 1 && keepsLinesThroughEdits(first)) {
            // Taken out here so that dropLayout below finds nothing to drop. Its shaped pieces
            // therefore stay counted in m_shaping, which is right because the same layout is put
            // back after the replacement.
            kept = m_paragraphs->takeLayout(first);
            // Damage is kept in offsets from the paragraph's start: 3 characters inserted at its
            // offset 50 give damage from 50 to 53 with a delta of 3.
            const int location = edit.range.location - spanStart;
            if (kept->damage)
                kept->damage->add(location, edit.range.length, edit.changeInLength);
            else
                kept->damage
                    = LayoutDamage { location, location + edit.range.length, edit.changeInLength };
        }
        ++m_layoutEpoch;
    } else {
        // With a different number of paragraphs the old heights no longer match up one to one, so
        // all of the span is estimated anew.
        ParagraphLayouter layouter(*this, text, *m_container);
        added = ParagraphIndexer::estimated(layouter, lengths, spanStart, containerWidth());
    }
    // Has to come before the replacement, while these indices still mean the old paragraphs.
    for (int i = first; i <= last; ++i)
        dropLayout(i);
    m_paragraphs->replace(first, oldCount, added);
    // Forgotten once more, now that indices and lengths have changed: the unit lookups below have
    // to read the new list.
    m_tables.forget();
    // A paragraph that keeps its lines changes from two lines above the edit on.
    const std::optional<qreal> keptTop
        = kept ? std::optional(oldTop + keptLinesTop(*kept, kept->damage->from)) : std::nullopt;
    if (kept)
        m_paragraphs->setLayout(first, std::move(kept));
    // If nothing was added the second index is first - 1, and the call still covers the two
    // paragraphs that now meet: for first 3 it looks at 2 and 3.
    invalidateTableNeighbours(first, first + int(added.size()) - 1);

    // A table edited anywhere may share its width out anew: all of it is redrawn.
    const int count = m_paragraphs->count();
    // The edit may have removed the last paragraphs, leaving first past the end, hence the
    // clamping. With no paragraphs left there is no unit to ask for, and bandLast of first - 1
    // makes the band end at the top of first.
    const int bandFirst = count > 0 ? m_tables.unitOf(std::min(first, count - 1)).first : first;
    const int bandLast = count > 0
        ? m_tables.unitOf(std::clamp(first + int(added.size()) - 1, 0, count - 1)).second
        : first - 1;
    const qreal bandTop = keptTop.value_or(std::min(oldTop, m_paragraphs->top(bandFirst)));
    // With the same paragraphs and the same total nothing below has moved, and the band is enough.
    // Otherwise the redraw runs to the larger of both totals: a text shrinking from 500 to 480
    // still has to clear the last 20.
    if (int(lengths.size()) == oldCount && m_paragraphs->totalHeight() == oldTotal) {
        emit displayInvalidated(QRectF(0, bandTop, containerWidth(),
            std::max(oldBottom, m_paragraphs->top(bandLast + 1)) - bandTop));
    } else {
        emit usedRectChanged();
        emit displayInvalidated(QRectF(0, bandTop, containerWidth(),
            std::max(oldTotal, m_paragraphs->totalHeight()) + extraLineFragmentRect().height()
                - bandTop));
    }
}

void LayoutManager::applyAttributeEdit(TextRange range)
{
    if (range.isEmpty() || m_paragraphs->count() == 0)
        return;
    if (m_cellEdits.restyledCell(range))
        return;
    m_tables.forget();
    m_cellEdits.settle();
    const int first = m_paragraphs->indexAt(range.location);
    // Uses the last restyled character rather than the end: with paragraphs at 0 to 10 and 10 to
    // 20, a range of 0 to 10 touches only the first.
    const int last = m_paragraphs->indexAt(range.end() - 1);
    for (int i = first; i <= last; ++i) {
        if (keepsLinesThroughEdits(i)) {
            markAttributeDamage(i, range);
            continue;
        }
        const ParagraphLayout* layout = m_paragraphs->layout(i);
        const bool sameLayout = m_paragraphs->isExact(i) && layout
            && layout->signature
                == ParagraphLayouter::signature(m_storage->text(), m_paragraphs->range(i));
        // The signature still matches, so the lines stand as they are and only need drawing again.
        if (sameLayout) {
            emit displayInvalidated(paragraphBand(i));
            continue;
        }
        // A table is placed and redrawn whole, once for all the cells the edit touched; only
        // those cells are laid out again.
        const auto [from, to] = m_tables.unitOf(i);
        emit displayInvalidated(QRectF(0, m_paragraphs->top(from), containerWidth(),
            m_paragraphs->top(to + 1) - m_paragraphs->top(from)));
        const int touched = std::min(to, last);
        for (int k = i; k <= touched; ++k)
            dropLayout(k);
        invalidateTableNeighbours(from, to);
        // Moves on past the cells just handled so that the table is not visited once per cell. For
        // a table of 4 to 9 and an edit reaching paragraph 12, the loop goes on at 10.
        i = std::max(i, touched);
    }
}

bool LayoutManager::keepsLinesThroughEdits(int paragraph) const
{
    // Holds for paragraphs of several pieces whose lines are worth patching: finished, already
    // damaged or laid out part of the way. While a composition is active the answer is no for
    // every paragraph, so an edit then drops the layout.
    const ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    return layout && !layout->cell && layout->pieces.size() > 1
        && (m_paragraphs->isExact(paragraph) || layout->damage || !layout->isComplete())
        && !m_composition.isActive();
}

qreal LayoutManager::keptLinesTop(const ParagraphLayout& layout, int offset)
{
    if (layout.lines.empty())
        return 0;
    const int line = std::max(0, layout.lineIndexAt(offset) - 2);
    return layout.lines[std::size_t(line)].rect.top();
}

// Only the part of a long paragraph whose layout attributes changed is laid out again.
void LayoutManager::markAttributeDamage(int paragraph, TextRange range)
{
    // May be called only after keepsLinesThroughEdits said yes, which guarantees that there is a
    // layout.
    ParagraphLayout& layout = *m_paragraphs->layout(paragraph);
    const int start = m_paragraphs->start(paragraph);
    const int length = m_paragraphs->length(paragraph);
    const TextRange edited = range.intersection(m_paragraphs->range(paragraph));
    // Redrawn from two lines above the edit on, as a relayout redoes them.
    const int redrawnFrom = std::min(edited.location - start,
        layout.damage ? layout.damage->from : std::numeric_limits<int>::max());
    const QRectF band = paragraphBand(paragraph);
    const qreal top = band.top() + keptLinesTop(layout, redrawnFrom);
    // Emitted ahead of the comparison below, because attributes that leave the lines alone may
    // still change how they are drawn.
    emit displayInvalidated(QRectF(band.left(), top, band.width(), band.bottom() - top));
    // The layout's signature is of its old text: compare only where the text did not move.
    const auto unchanged = [&](TextRange part, int oldOffset) {
        return part.isEmpty()
            || ParagraphLayouter::signatureMatches(
                layout.signature, oldOffset, m_storage->text(), part);
    };
    // Text before the damage kept its offsets, text after it moved by delta. With the start at
    // 1000 and damage from 50 to 53 with delta 3, the character at 1060 is compared with old
    // offset 57. Without damage both bounds are the paragraph's end, so the whole edit counts as
    // lying before.
    const int damageFrom = layout.damage ? start + layout.damage->from : start + length;
    const int damageTo = layout.damage ? start + layout.damage->to : start + length;
    const int delta = layout.damage ? layout.damage->delta : 0;
    const TextRange before = edited.intersection({ start, damageFrom - start });
    const TextRange after = edited.intersection({ damageTo, start + length - damageTo });
    // Inside the damage there is no old text to compare with, so an edit touching it never counts
    // as the same.
    const bool same = unchanged(before, before.location - start)
        && unchanged(after, after.location - start - delta)
        && edited.intersection({ damageFrom, damageTo - damageFrom }).isEmpty();
    if (same)
        return;
    const int location = edited.location - start;
    if (layout.damage)
        layout.damage->add(location, edited.length, 0);
    else
        layout.damage = LayoutDamage { location, location + edited.length, 0 };
    // The damaged lines stay in the list, but the height is an estimate again and the new epoch
    // makes idle layout look here once more.
    m_paragraphs->setExact(paragraph, false);
    ++m_layoutEpoch;
}

void LayoutManager::invalidateLayout(TextRange characterRange)
{
    if (m_paragraphs->count() == 0)
        return;
    const TextRange range = characterRange.clamped(numberOfGlyphs());
    // A table is laid out and redrawn whole: its columns may share the width out anew.
    const int first = m_tables.unitOf(m_paragraphs->indexAt(range.location)).first;
    // The larger of the two keeps an empty range valid: location 5 with length 0 gives 5, not 4.
    const int last
        = m_tables.unitOf(m_paragraphs->indexAt(std::max(range.location, range.end() - 1))).second;
    invalidateParagraphs(first, last);
    emit displayInvalidated(QRectF(0, m_paragraphs->top(first), containerWidth(),
        m_paragraphs->top(last + 1) - m_paragraphs->top(first)));
}

// Leaves layouts and heights as they are; only the drawing is asked for again.
void LayoutManager::invalidateDisplay(TextRange characterRange)
{
    if (m_paragraphs->count() == 0)
        return;
    const TextRange range = characterRange.clamped(numberOfGlyphs());
    // A table row's leading cells have no height of their own: their row is redrawn.
    const int first = m_paragraphs->indexAt(range.location);
    const int last = m_paragraphs->indexAt(std::max(range.location, range.end() - 1));
    const QRectF band = paragraphBand(first).united(paragraphBand(last));
    emit displayInvalidated(
        QRectF(0, std::min(band.top(), m_paragraphs->top(first)), containerWidth(),
            std::max(band.bottom(), m_paragraphs->top(last + 1))
                - std::min(band.top(), m_paragraphs->top(first))));
}

// Marks paragraphs for layout, whole tables at a time; their heights stay as estimates.
void LayoutManager::invalidateParagraphs(int first, int last)
{
    m_cellEdits.settle();
    if (const auto unit = m_tables.tableUnit(first))
        first = std::min(first, unit->first);
    if (const auto unit = m_tables.tableUnit(last))
        last = std::max(last, unit->second);
    for (int i = first; i <= last; ++i)
        dropLayout(i);
}

// Paragraphs next to a table decide where it ends, and a cell's text its columns: a change in or
// beside one places its cells anew, laying out again only those whose text or column changed.
void LayoutManager::invalidateTableNeighbours(int first, int last)
{
    const auto isCell = [&](int k) {
        const ParagraphLayout* layout = m_paragraphs->layout(k);
        return layout && layout->cell;
    };
    int marked = -1; // the last paragraph marked so far: a table is walked once
    // For an edit of paragraph 4 in a table of 2 to 6 the candidates are 3, 4, 4 and 5. The walk
    // from 3 marks 2 to 6, and the others are then skipped as no higher than marked.
    for (const int i : { first - 1, first, last, last + 1 }) {
        if (i < 0 || i >= m_paragraphs->count() || i <= marked)
            continue;
        int from = i;
        int to = i;
        if (const auto unit = m_tables.tableUnit(i)) {
            from = unit->first;
            to = unit->second;
            // Without a grid layOutUnmadeCell gives up, so a cell of this table without a layout
            // goes through layOutUnit and gets its new column.
            m_tableScroller.offsets().dropGrid(m_tables.tableOf(i));
        }
        // Cells laid out with the table before the edit, though no longer cells of it.
        while (from > 0 && isCell(from - 1))
            --from;
        while (to + 1 < m_paragraphs->count() && isCell(to + 1))
            ++to;
        // Its cells left unmade wait for it to be laid out again.
        for (const int end : { from, to }) {
            if (isCell(end))
                m_tableScroller.offsets().dropGrid(
                    m_paragraphs->layout(end)->cell->block->table().get());
        }
        for (int k = from; k <= to; ++k) {
            // Cells already waiting for placement are passed over, so the epoch goes up only for a
            // real change.
            if (!isCell(k) || m_paragraphs->layout(k)->cell->needsPlacement)
                continue;
            m_paragraphs->layout(k)->cell->needsPlacement = true;
            m_paragraphs->setExact(k, false);
            ++m_layoutEpoch;
        }
        marked = to;
    }
}

void LayoutManager::dropLayout(int paragraph)
{
    // The height stays in the list, now marked as an estimate. The pieces are counted out while
    // the layout is still alive, and the used width is measured again only for a cell, since other
    // paragraphs never widen it.
    ++m_layoutEpoch;
    if (const std::unique_ptr<ParagraphLayout> layout = m_paragraphs->takeLayout(paragraph)) {
        m_shaping.remove(layout->shapedPieces());
        if (layout->cell)
            m_usedWidth.reset();
    }
    m_paragraphs->setExact(paragraph, false);
}

bool LayoutManager::isLaidOut(int paragraph, const LayoutReach& reach) const
{
    // A layout that stopped part of the way has no exact height, yet it counts as long as it
    // reaches far enough. A complete one without an exact height is out of date.
    const ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    return layout && !layout->damage && !(layout->cell && layout->cell->needsPlacement)
        && layout->reaches(reach) && (m_paragraphs->isExact(paragraph) || !layout->isComplete());
}

int LayoutManager::laidOutEnd(int paragraph)
{
    // Without a layout, or with a damaged one, this is the paragraph's start, so idle layout
    // begins it from the top instead of adding to lines that no longer hold.
    const ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    return m_paragraphs->start(paragraph) + (layout && !layout->damage ? layout->linesEnd : 0);
}

ParagraphLayout* LayoutManager::layoutOf(
    int paragraph, AdditionalLayout additionalLayout, const LayoutReach& reach)
{
    // Null comes back for an index out of range, and under Avoided when layout would be needed;
    // callers that pass Avoided have to expect it.
    if (paragraph < 0 || paragraph >= m_paragraphs->count())
        return nullptr;
    m_cellEdits.layOutBefore(paragraph);
    if (isLaidOut(paragraph, reach)) {
        ParagraphLayout* layout = m_paragraphs->layout(paragraph);
        layout->lastUse = m_shaping.use();
        m_cellEdits.placeSideways(*layout);
        return layout;
    }
    // Made even under Avoided: the cell takes over the height the list already has, so nothing
    // around it moves.
    if (ParagraphLayout* layout = layOutUnmadeCell(paragraph)) {
        m_cellEdits.placeSideways(*layout);
        return layout;
    }
    if (additionalLayout == AdditionalLayout::Avoided)
        return nullptr;
    layOutUnit(paragraph, reach);
    ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    // Laying out a table may leave this very cell unmade, with only a height. It is made here, and
    // the dereference below relies on that.
    if (!layout)
        layout = layOutUnmadeCell(paragraph);
    m_cellEdits.placeSideways(*layout);
    return layout;
}

// Unlike layoutOf this does not check the index, and it leaves the lastUse stamp of a ready layout
// alone. Idle layout uses it for the visible paragraphs.
ParagraphLayout* LayoutManager::boxesOf(int paragraph, const LayoutReach& reach)
{
    m_cellEdits.layOutBefore(paragraph);
    if (!isLaidOut(paragraph, reach) && !layOutUnmadeCell(paragraph)) {
        layOutUnit(paragraph, reach);
        if (!m_paragraphs->layout(paragraph))
            layOutUnmadeCell(paragraph);
    }
    ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    m_cellEdits.placeSideways(*layout);
    return layout;
}

ParagraphLayout* LayoutManager::layOutUnmadeCell(int paragraph)
{
    // An exact height without a layout marks an unmade cell, but also a paragraph whose layout
    // idle layout let go. So the style has to name a table block too, and the table has to have a
    // grid.
    if (m_paragraphs->layout(paragraph) || !m_paragraphs->isExact(paragraph))
        return nullptr;
    const TextRange range = m_paragraphs->range(paragraph);
    const ParagraphStylePtr style = ParagraphLayouter::styleAt(m_storage->text(), range.location);
    if (!style || !style->textBlock)
        return nullptr;
    const TableScrolls::Entry scroll
        = m_tableScroller.offsets().entry(style->textBlock->table().get());
    if (!scroll.grid)
        return nullptr;
    // The row's last cell holds the row's height.
    const qreal rowHeight
        = m_paragraphs->height(m_paragraphs->indexAtY(m_paragraphs->top(paragraph)));
    // The lookup by y above finds the row's last cell because the leading ones, having no height,
    // share its top.
    ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
    TableLayouter tables(layouter);
    std::unique_ptr<ParagraphLayout> layout = tables.layOutEstimatedCell(
        range, style->textBlock, *scroll.grid, -scroll.offset, rowHeight);
    // Taking the height from the list keeps the total unchanged, which is why no signal follows.
    layout->height = m_paragraphs->height(paragraph);
    layout->lastUse = m_shaping.use();
    m_shaping.add(layout->shapedPieces());
    m_paragraphs->setLayout(paragraph, std::move(layout));
    return m_paragraphs->layout(paragraph);
}

// A piece that lost its shaping is shaped again where it was laid out (a cell in its column):
// a wide table or a long paragraph costs only the pieces that are drawn or asked about.
LineText LayoutManager::lineText(int start, ParagraphLayout& layout, const LineBox& line)
{
    LayoutPiece& piece = layout.pieces[std::size_t(line.piece)];
    if (!piece.textLayout) {
        ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
        // The start must be the paragraph's own: its length is found again from it.
        const TextRange range { start, m_paragraphs->length(m_paragraphs->indexAt(start)) };
        if (layout.cell)
            layouter.reshape(
                range, layout.cell->textLeft, layout.cell->textWidth, layout, line.piece);
        else
            layouter.reshape(range, 0, containerWidth(), layout, line.piece);
        // Counted in here, as dropLayout and idle layout count out the pieces they let go.
        m_shaping.add(1);
    }
    piece.lastUse = m_shaping.use();
    return layout.lineText(line);
}

// The reporting form of layOutUnitQuietly. Width and height are measured around the call, and a
// change of width alone sends usedRectChanged without a redraw.
void LayoutManager::layOutUnit(int paragraph, const LayoutReach& reach)
{
    const qreal oldTotal = m_paragraphs->totalHeight();
    const qreal oldWidth = usedWidth();
    const auto [unit, heightChanged] = layOutUnitQuietly(paragraph, reach);
    if (usedWidth() != oldWidth && !heightChanged)
        emit usedRectChanged();
    if (heightChanged) {
        const qreal top = m_paragraphs->top(unit.first);
        emit usedRectChanged();
        emit displayInvalidated(QRectF(0, top, containerWidth(),
            std::max(oldTotal, m_paragraphs->totalHeight()) + extraLineFragmentRect().height()
                - top));
    }
    // Done here and not in the quiet form, whose other caller, idle layout, trims pieces itself
    // after each step.
    m_shaping.limit(*m_paragraphs);
}

// Returns the first and last paragraph laid out and whether their heights changed, and leaves
// reporting those to the caller. Idle layout gathers the answers of many steps into one signal.
std::pair<std::pair<int, int>, bool> LayoutManager::layOutUnitQuietly(
    int paragraph, const LayoutReach& reach)
{
    // Paragraphs walked in order reach the unindexed rest: its next paragraph takes its place.
    while (m_indexer.isIndexing()
        && (m_indexer.isUnindexedTail(paragraph)
            || m_indexer.isUnindexedTail(m_tables.unitOf(paragraph).second)))
        indexTail(ParagraphIndexer::kSlice);
    ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
    const qreal width = containerWidth();
    const auto unit = m_tables.tableUnit(paragraph);
    const int first = unit ? unit->first : paragraph;
    const int last = unit ? unit->second : paragraph;
    std::vector<std::unique_ptr<ParagraphLayout>> layouts;
    std::vector<qreal> heights; // of a table's cells left unmade
    // A cell typed into was redrawn alone: when the table is laid out whole, all of it is.
    bool redrawTable = false;
    if (unit && m_cellEdits.isAmong(first, last)) {
        // An empty result means that the typed cell could not be dealt with alone, and the whole
        // table is laid out below.
        if (const auto heightChanged = m_cellEdits.relayOut(layouter, first, last)) {
            ++m_layoutCount;
            return { { first, last }, *heightChanged };
        }
        redrawTable = true;
    }
    // Read before the new heights are set, so that a table that shrank is also cleared where it
    // used to reach.
    const qreal oldBottom = m_paragraphs->top(last + 1);
    if (unit) {
        m_cellEdits.settle();
        std::vector<TableLayouter::CellParagraph> cells;
        std::vector<std::unique_ptr<ParagraphLayout>> kept;
        // Each cell starts where the one before ends: no lookup of its start.
        int start = m_paragraphs->start(first);
        // The old layouts are handed to the table layouter for reuse. They are counted out of
        // m_shaping on leaving the list, and the loop at the end counts in whatever comes back.
        // Each paragraph of the unit has to have a style with a text block, which is read
        // unchecked.
        for (int i = first; i <= last; ++i) {
            const TextRange range { start, m_paragraphs->length(i) };
            start = range.end();
            cells.push_back({ range,
                ParagraphLayouter::styleAt(m_storage->text(), range.location)->textBlock });
            kept.push_back(m_paragraphs->takeLayout(i));
            if (kept.back())
                m_shaping.remove(kept.back()->shapedPieces());
        }
        const bool scrolls = m_container->tablesMayOverflow();
        const auto& table = cells.front().block->table();
        TableScrolls::Entry scroll
            = scrolls ? m_tableScroller.offsets().entry(table.get()) : TableScrolls::Entry();
        TableLayouter tables(layouter, &m_tableRoom);
        TableLayouter::Placement placement
            = tables.layOut(cells, -scroll.offset, width, scrolls, std::move(kept));
        layouts = std::move(placement.layouts);
        heights = std::move(placement.heights);
        if (scrolls) {
            // The table was placed with its left edge at -offset, so adding the offset gives its
            // full width: a right edge of 550 at offset 100 means 650.
            scroll.width = placement.right + scroll.offset;
            scroll.measuredWidth = placement.estimatedLeft + scroll.offset;
            // A table that became narrower scrolls back as far as it still reaches.
            const qreal offset
                = std::clamp(scroll.offset, qreal(0), std::max<qreal>(0, scroll.width - width));
            // With a width of 650 in a container of 600 the offset can be 50 at most. Cells placed
            // for an offset of 100 then move by 50, which saves a second layout.
            for (const auto& layout : layouts) {
                if (layout)
                    layout->shiftSideways(scroll.offset - offset);
            }
            scroll.offset = offset;
            // Copied into shared ownership, because the layouter ends with this block while
            // layOutUnmadeCell needs the grid later.
            scroll.grid = std::make_shared<const TableLayouter::Grid>(tables.grid());
            m_tableScroller.offsets().set(table, scroll);
        }
        m_cellEdits.keepGrid(table, tables.grid(), -scroll.offset);
        m_usedWidth.reset();
    } else {
        const TextRange range = m_paragraphs->range(paragraph);
        std::unique_ptr<ParagraphLayout> layout;
        const ParagraphLayout* old = m_paragraphs->layout(paragraph);
        // A damaged layout is relaid with its old lines at hand; one that merely stopped short is
        // taken as it is and carried on by extend. In both cases its pieces are counted out first,
        // since the loop below counts all of them in again.
        if (old && !old->cell && (old->damage || !m_paragraphs->isExact(paragraph))) {
            m_shaping.remove(old->shapedPieces());
            layout = m_paragraphs->takeLayout(paragraph);
            if (layout->damage)
                layout = layouter.relayOut(range, 0, width, std::move(layout));
        } else {
            layout = layouter.layOut(range, 0, width, reach);
        }
        if (!layout->reaches(reach))
            layouter.extend(range, 0, width, *layout, reach);
        layouts.push_back(std::move(layout));
    }
    ++m_layoutCount;

    std::vector<ParagraphList::Height> placed;
    placed.reserve(layouts.size());
    for (int i = first; i <= last; ++i) {
        dropLayout(i);
        std::unique_ptr<ParagraphLayout>& layout = layouts[std::size_t(i - first)];
        if (!layout) {
            // An exact height with no layout is what layOutUnmadeCell looks for when the cell is
            // asked about later.
            placed.push_back({ heights[std::size_t(i - first)], true });
            continue;
        }
        layout->lastUse = m_shaping.use();
        m_shaping.add(layout->shapedPieces());
        // The height of a layout that stopped part of the way remains an estimate, so idle layout
        // finds the paragraph again and goes on with it.
        placed.push_back({ layout->height, layout->isComplete() });
        m_paragraphs->setLayout(i, std::move(layout));
    }
    const bool heightChanged = m_paragraphs->setHeights(first, placed);
    if (redrawTable) {
        const qreal top = m_paragraphs->top(first);
        // The width is unlimited because a table may reach beyond the container.
        emit displayInvalidated(QRectF(0, top, TextContainer::kUnlimited,
            std::max(oldBottom, m_paragraphs->top(last + 1)) - top));
    }
    return { { first, last }, heightChanged };
}

bool LayoutManager::hasEstimatedHeights() const
{
    return m_paragraphs->hasEstimates();
}

LayoutManager::Refinement LayoutManager::refineEstimatedHeights(
    const QRectF& visible, std::chrono::nanoseconds budget)
{
    return m_idleRefinement.refine(*this, visible, budget);
}

void LayoutManager::ensureLayout(TextRange characterRange)
{
    if (m_paragraphs->count() == 0)
        return;
    const TextRange range = characterRange.clamped(numberOfGlyphs());
    const int lastCharacter = std::max(range.location, range.end() - 1);
    // Looked up through paragraphAt so that any unindexed text up to there is cut into paragraphs
    // before the walk begins.
    const int last = paragraphAt(lastCharacter);
    // The reach is relative to each paragraph. For paragraphs starting at 0 and 100 and a last
    // character at 149, the first is asked for offset 149, past its end and so all of it, the
    // second for 49.
    for (int i = m_paragraphs->indexAt(range.location); i <= last; ++i)
        layoutOf(i, AdditionalLayout::Allowed,
            LayoutReach::toOffset(lastCharacter - m_paragraphs->start(i)));
}

void LayoutManager::ensureLayout(const QRectF& rect)
{
    glyphRangeForBoundingRect(rect);
}

void LayoutManager::setPreedit(int location, const Preedit& preedit)
{
    if (preedit.text.isEmpty()) {
        clearPreedit();
        return;
    }
    // The new composition is set before anything is laid out, so that the paragraph it left is
    // laid out without it. A negative old location means there was none, and an unchanged one is
    // laid out just once.
    const int old = m_composition.set(std::clamp(location, 0, numberOfGlyphs()), preedit);
    if (old >= 0 && old != m_composition.location())
        relayOutParagraphAt(old);
    relayOutParagraphAt(m_composition.location());
}

void LayoutManager::clearPreedit()
{
    if (!m_composition.isActive())
        return;
    relayOutParagraphAt(m_composition.clear());
}

// Lays the paragraph out at once, so that its new height is known before the next redraw.
void LayoutManager::relayOutParagraphAt(int location)
{
    if (!m_storage || !m_container)
        return;
    // A location behind the final break belongs to no paragraph: in "a\n" location 2 is on the
    // extra line, while in "a" location 1 is still in the paragraph. The old rectangle is kept so
    // that a line that shrank is cleared too.
    if (location >= numberOfGlyphs() && !extraLineFragmentRect().isNull()) {
        const QRectF old = extraLineFragmentRect();
        updateExtraLine();
        const QRectF now = extraLineFragmentRect();
        if (now.height() != old.height())
            emit usedRectChanged();
        emit displayInvalidated(old.united(now));
        return;
    }
    if (m_paragraphs->count() == 0)
        return;
    const int paragraph = paragraphAt(std::clamp(location, 0, numberOfGlyphs()));
    const auto unit = m_tables.tableUnit(paragraph);
    const int first = unit ? unit->first : paragraph;
    const int last = unit ? unit->second : paragraph;
    // The stored text has not changed, only the composition, so the old layouts have to go or they
    // would be taken for reuse.
    invalidateParagraphs(first, last);
    layOutUnit(paragraph, LayoutReach::toOffset(location - m_paragraphs->start(paragraph)));
    emit displayInvalidated(QRectF(0, m_paragraphs->top(first), containerWidth(),
        m_paragraphs->top(last + 1) - m_paragraphs->top(first)));
}

// A table row's leading cells have no height of their own: their band is their cell's.
QRectF LayoutManager::paragraphBand(int paragraph)
{
    // Without a cell the band ends where the next paragraph begins, which also holds for the last
    // one, whose next top is the total height.
    const qreal top = m_paragraphs->top(paragraph);
    const ParagraphLayout* layout = m_paragraphs->layout(paragraph);
    if (layout && layout->cell) {
        const QRectF frame = layout->cell->frame.translated(0, top);
        return QRectF(0, top, containerWidth(), frame.bottom() - top);
    }
    return QRectF(0, top, containerWidth(), m_paragraphs->top(paragraph + 1) - top);
}

qreal LayoutManager::usedWidth()
{
    // Cached until a table or the container changes, and never less than the container's width.
    // Cells still waiting to be moved sideways are placed first, because their frames are measured
    // here.
    if (!m_usedWidth) {
        qreal width = containerWidth();
        m_cellEdits.placeAllSideways();
        const TextTable* table = nullptr;
        m_paragraphs->forEachLayout([&](int, const ParagraphLayout& layout) {
            if (!layout.cell || !layout.cell->drawsCell)
                return;
            width = std::max(width, layout.cell->frame.right());
            // Cells left unmade reach as far as the table was laid out.
            if (layout.cell->block->table().get() == table)
                return;
            // Remembers the table of the last cell, so a run of its cells asks for the scroll
            // entry once. A table 800 wide scrolled by 100 reaches to 700.
            table = layout.cell->block->table().get();
            const TableScrolls::Entry scroll = m_tableScroller.offsets().entry(table);
            if (scroll.grid)
                width = std::max(width, scroll.width - scroll.offset);
        });
        m_usedWidth = width;
    }
    return *m_usedWidth;
}

// The line a caret stands on after a final paragraph break, or in an empty text; as tall as a
// composition there needs.
QRectF LayoutManager::extraLineFragmentRect() const
{
    // An empty rectangle stands for no extra line: relayOutParagraphAt tests for it, and its zero
    // height adds nothing in documentHeight.
    if (!m_storage || !m_container || !endsInParagraphBreak(m_storage->text()))
        return {};
    const AttributedString& text = m_storage->text();
    const QFont font = text.isEmpty()
        ? ParagraphLayouter::defaultFont()
        : ParagraphLayouter::fontOf(text.attributes(text.length() - 1));
    const ParagraphLayout* extraLine = m_composition.extraLine();
    const qreal height = extraLine ? extraLine->height : defaultLineHeight(font);
    // Placed at the list's total height, which does not include this line.
    return QRectF(0, m_paragraphs->totalHeight(), containerWidth(), height);
}

// A composition on the extra line is laid out there like a paragraph of its own.
void LayoutManager::updateExtraLine()
{
    if (m_composition.isActive() && m_composition.location() >= numberOfGlyphs() && m_storage
        && m_container && endsInParagraphBreak(m_storage->text())) {
        ParagraphLayouter layouter(*this, m_storage->text(), *m_container);
        // The range is empty and sits at the end of the text; what fills the line is the
        // composition alone.
        m_composition.setExtraLine(layouter.layOut({ numberOfGlyphs(), 0 }, 0, containerWidth()));
    } else {
        // With no layout set, extraLineFragmentRect falls back to the height of the font.
        m_composition.setExtraLine(nullptr);
    }
}

qreal LayoutManager::documentHeight()
{
    // May still change without an edit, as estimated heights give way to exact ones.
    return m_paragraphs->totalHeight() + extraLineFragmentRect().height();
}

QRectF LayoutManager::usedRect()
{
    return QRectF(0, 0, containerWidth(), documentHeight());
}

} // namespace wendroft
