/*
 * Keeps and paints two lists of text ranges, search matches and misspelled words, without touching
 * the text. Matches are found over the whole text as soon as a query is shown, while spelling is
 * checked only for the paragraphs on screen, after a short timer delay. adjust moves both lists
 * along with an edit and drops the marks it touched, which a later refresh or check can find
 * again. paint looks up the marks near the dirty area by binary search, so both lists have to stay
 * in text order.
 */
#include "Platform/Text/TextMarks.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextGeometry.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <algorithm>

namespace wendroft {

namespace {

constexpr int kSpellCheckDelay = 150; // ms after the last edit or scroll

// The marks that meet range, found by binary search in a sorted list.
template <typename Visit>
void forMarksIn(const std::vector<TextRange>& marks, TextRange range, Visit visit)
{
    // Both comparisons include marks that only touch the range. For range {5, 5}, mark {2, 3} ends
    // at 5 and mark {10, 4} starts at 10, and both are visited. The search needs the marks' ends
    // to ascend as well as their starts.
    auto it = std::lower_bound(marks.begin(), marks.end(), range.location,
        [](TextRange mark, int location) { return mark.end() < location; });
    for (; it != marks.end() && it->location <= range.end(); ++it)
        visit(*it);
}

void drawSquiggle(QPainter& painter, const QRectF& rect)
{
    QPainterPath path;
    const qreal y = rect.bottom() - 1.5;
    // Each step is 2 wide and alternates between y and y - 1.5. For a width of 6 the points after
    // the start are at 2 (y), 4 (y - 1.5) and 6 (y). With a width of 5 the last point is still at
    // 6, just past the edge.
    path.moveTo(rect.left(), y);
    for (qreal x = rect.left(); x < rect.right(); x += 2)
        path.lineTo(x + 2, y + ((int(x - rect.left()) / 2) % 2 ? -1.5 : 0));
    painter.drawPath(path);
}

} // namespace

// The view is held by reference and must outlive this object. The filter is called without a test
// for being set, so it has to be callable, whereas the spelling checker may be left unset.
TextMarks::TextMarks(TextView& view, MisspellingFilter filter)
    : m_view(view)
    , m_filter(std::move(filter))
{ }

// Find ---------------------------------------------------------------------------------------

int TextMarks::showFindMatches(const QString& query, FindOptions options)
{
    // Remembered so that refreshFindMatches can repeat the search. That method passes these same
    // members back in, which makes this a self-assignment.
    m_findQuery = query;
    m_findOptions = options;
    m_findMatches = TextFinder::matches(m_view.textStorage().string(), query, options);
    m_view.viewport()->update();
    return int(m_findMatches.size());
}

void TextMarks::clearFindMatches()
{
    // The empty query is what stops refreshFindMatches from bringing the matches back after the
    // next edit.
    m_findQuery.clear();
    m_findMatches.clear();
    m_view.viewport()->update();
}

void TextMarks::refreshFindMatches()
{
    if (!m_findQuery.isEmpty())
        showFindMatches(m_findQuery, m_findOptions);
}

// Spelling -----------------------------------------------------------------------------------

void TextMarks::setSpellCheckingEnabled(bool enabled)
{
    m_spellChecking = enabled;
    // Old marks go in both cases: switching off has to remove them, and switching on starts from a
    // fresh check.
    m_misspelled.clear();
    if (enabled)
        checkSpellingOfVisibleText();
    // Needed even after a check, which returns early without repainting when there is no checker
    // or no text.
    m_view.viewport()->update();
}

void TextMarks::scheduleSpellCheck()
{
    // Starting a running QBasicTimer restarts it, so a burst of calls ends in one check, 150 ms
    // after the last.
    if (m_spellChecking && m_spellingChecker)
        m_spellTimer.start(kSpellCheckDelay, this);
}

void TextMarks::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_spellTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped; this makes it fire once.
    m_spellTimer.stop();
    checkSpellingOfVisibleText();
}

// Checks the whole paragraphs that show in the viewport and replaces their marks.
void TextMarks::checkSpellingOfVisibleText()
{
    const TextStorage& storage = m_view.textStorage();
    // Asked again here because spell checking may have been switched off while the timer ran.
    if (!m_spellChecking || !m_spellingChecker || storage.length() == 0)
        return;
    const TextRange visible = m_view.layoutManager().glyphRangeForBoundingRect(
        m_view.textGeometry().visibleContainerRect());
    // Widened to whole paragraphs so that a word cut by the viewport's edge is checked in full.
    const TextRange span = storage.text().paragraphRange(visible.clamped(storage.length()));
    std::vector<TextRange> marks;
    for (const TextRange mark : m_misspelled) {
        // Marks outside the span stay, so text scrolled out of sight keeps its results. For span
        // {100, 50}, marks {95, 5} and {150, 4} are kept, and {149, 4} is left for the checker to
        // report again.
        if (mark.end() <= span.location || mark.location >= span.end())
            marks.push_back(mark);
    }
    for (const TextRange word : m_spellingChecker(storage.string(), span)) {
        if (m_filter(word))
            marks.push_back(word);
    }
    // The kept marks, some of them after the span, were added before the new ones, and forMarksIn
    // needs text order.
    std::sort(marks.begin(), marks.end(),
        [](TextRange a, TextRange b) { return a.location < b.location; });
    m_misspelled.swap(marks);
    m_view.viewport()->update();
}

// Edits and painting -------------------------------------------------------------------------

void TextMarks::adjust(const TextStorageEdit& edit)
{
    if (!edit.mask.testFlag(TextEditFlag::Characters))
        return;
    const int start = edit.range.location;
    // edit.range is in positions after the edit, while the marks are still in those before it.
    // Inserting 3 units at 10 gives range {10, 3} and oldEnd 10: mark {4, 5} stays, {11, 4}
    // becomes {14, 4}, and {4, 6}, which ends right at the insertion, is dropped because its word
    // may have grown.
    const int oldEnd = edit.range.end() - edit.changeInLength;
    for (std::vector<TextRange>* marks : { &m_findMatches, &m_misspelled }) {
        std::vector<TextRange> kept;
        kept.reserve(marks->size());
        for (TextRange mark : *marks) {
            if (mark.end() < start)
                kept.push_back(mark);
            else if (mark.location > oldEnd)
                kept.push_back({ mark.location + edit.changeInLength, mark.length });
        }
        marks->swap(kept);
    }
}

void TextMarks::paint(QPainter& painter, const QRectF& dirty) const
{
    if (m_findMatches.empty() && m_misspelled.empty())
        return;
    LayoutManager& layout = m_view.layoutManager();
    const QRectF area(
        m_view.textGeometry().containerPointFromViewport(dirty.topLeft()), dirty.size());
    const TextRange visible = layout.glyphRangeForBoundingRect(area);
    const TextGeometry& geometry = m_view.textGeometry();
    // A mark in a table cell ends where the cell's text is cut off.
    const auto clipToCell = [&](TextRange mark) {
        // Removes the clip left by the previous mark, which would otherwise cut off a mark outside
        // that cell.
        painter.setClipping(false);
        if (const auto box = layout.tableScroller().cellClipRect(mark.location))
            painter.setClipRect(geometry.viewportRectFromContainer(*box));
    };
    painter.save();
    forMarksIn(m_findMatches, visible, [&](TextRange match) {
        clipToCell(match);
        for (const QRectF& rect : layout.enclosingRects(match))
            painter.fillRect(geometry.viewportRectFromContainer(rect), m_findColor);
    });
    painter.setPen(QPen(QColor(220, 40, 40), 1.2));
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn after the highlights so that a squiggle stays visible on top of a match.
    forMarksIn(m_misspelled, visible, [&](TextRange word) {
        clipToCell(word);
        for (const QRectF& rect : layout.enclosingRects(word))
            drawSquiggle(painter, geometry.viewportRectFromContainer(rect));
    });
    painter.restore();
}

} // namespace wendroft
