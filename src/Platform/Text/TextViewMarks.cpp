/*
 * Keeps two lists of marked ranges, find matches and misspelled words, and paints both over the
 * text in view. A search stores its query and options beside its matches, so that a finder action
 * or a refresh can repeat it later. Replacing goes through the view's own editing path, while
 * spelling looks only at the paragraphs in view and leaves the marks of the others. Painting finds
 * its marks by binary search, so both lists must stay sorted by location.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace wendroft {

namespace {

constexpr int kSpellCheckDelay = 150; // ms after the last edit or scroll

// The marks that meet range, found by binary search in a sorted list.
template <typename Visit>
void forMarksIn(const std::vector<TextRange>& marks, TextRange range, Visit visit)
{
    // Needs marks that are sorted and don't overlap, so that their ends rise too. Touching counts
    // as meeting: for a range that starts at 5, the mark { 2, 3 } ends at 5 and is still visited.
    auto it = std::lower_bound(marks.begin(), marks.end(), range.location,
        [](TextRange mark, int location) { return mark.end() < location; });
    for (; it != marks.end() && it->location <= range.end(); ++it)
        visit(*it);
}

void drawSquiggle(QPainter& painter, const QRectF& rect)
{
    QPainterPath path;
    const qreal y = rect.bottom() - 1.5;
    path.moveTo(rect.left(), y);
    // Steps of 2 that alternate between the base line and 1.5 above it: offsets 0, 2 and 4 add 0,
    // -1.5 and 0. The last step may end up to 2 past the right edge.
    for (qreal x = rect.left(); x < rect.right(); x += 2)
        path.lineTo(x + 2, y + ((int(x - rect.left()) / 2) % 2 ? -1.5 : 0));
    painter.drawPath(path);
}

} // namespace

void TextView::paintMarks(QPainter& painter, const QRectF& dirty)
{
    if (m_findMatches.empty() && m_misspelled.empty())
        return;
    // The dirty rectangle is in viewport coordinates but layout works in the container's, so it is
    // converted here and each mark's rectangles are converted back for drawing.
    QRectF area = QRectF(containerPointFromViewport(dirty.topLeft()), dirty.size());
    const TextRange visible = m_layoutManager.glyphRangeForBoundingRect(area);
    painter.save();
    forMarksIn(m_findMatches, visible, [&](TextRange match) {
        for (const QRectF& rect : m_layoutManager.enclosingRects(match))
            painter.fillRect(viewportRectFromContainer(rect), m_findColor);
    });
    // Squiggles come after the match fills, which would otherwise cover them. The pen and the
    // antialiasing set here end with restore().
    painter.setPen(QPen(QColor(220, 40, 40), 1.2));
    painter.setRenderHint(QPainter::Antialiasing);
    forMarksIn(m_misspelled, visible, [&](TextRange word) {
        for (const QRectF& rect : m_layoutManager.enclosingRects(word))
            drawSquiggle(painter, viewportRectFromContainer(rect));
    });
    painter.restore();
}

// Find ---------------------------------------------------------------------------------------

void TextView::performTextFinderAction(TextFinderAction action)
{
    emit textFinderActionRequested(action);
    if (m_findBar || m_findQuery.isEmpty())
        return;
    if (action == TextFinderAction::NextMatch)
        findNext(m_findQuery, m_findOptions, FindDirection::Forward);
    else if (action == TextFinderAction::PreviousMatch)
        findNext(m_findQuery, m_findOptions, FindDirection::Backward);
}

// Replaces the stored search as well as the matches, so later finder actions repeat this one.
// Returns the number of matches.
int TextView::showFindMatches(const QString& query, FindOptions options)
{
    m_findQuery = query;
    m_findOptions = options;
    m_findMatches = TextFinder::matches(m_storage.string(), query, options);
    viewport()->update();
    return int(m_findMatches.size());
}

void TextView::clearFindMatches()
{
    // With the query empty, refreshFindMatches and the finder actions have nothing to repeat until
    // the next search.
    m_findQuery.clear();
    m_findMatches.clear();
    viewport()->update();
}

void TextView::refreshFindMatches()
{
    if (!m_findQuery.isEmpty())
        showFindMatches(m_findQuery, m_findOptions);
}

bool TextView::findNext(const QString& query, FindOptions options, FindDirection direction)
{
    showFindMatches(query, options);
    const TextRange selected = m_selection.range();
    // Starting at the far edge of the selection keeps a selected match from being found again:
    // with { 4, 3 } selected, a forward search starts at 7 and a backward one at 4.
    const int from = direction == FindDirection::Forward ? selected.end() : selected.location;
    const std::optional<TextRange> match
        = TextFinder::next(m_storage.string(), query, options, from, direction);
    if (!match) {
        QApplication::beep();
        return false;
    }
    setSelection(TextSelection::of(*match), SelectionReason::Navigation);
    scrollRangeToVisible(*match);
    return true;
}

// Replaces only when the selection is exactly one of the matches. Otherwise it just moves to the
// next match, so true can also mean that a match was selected and no text changed.
bool TextView::replaceSelectedMatch(
    const QString& query, FindOptions options, const QString& replacement)
{
    const TextRange selected = m_selection.range();
    const std::vector<TextRange> matches = TextFinder::matches(m_storage.string(), query, options);
    if (std::find(matches.begin(), matches.end(), selected) == matches.end())
        return findNext(query, options, FindDirection::Forward);
    // The new text takes the look of the first character it replaces. The caret goes after it, so
    // the search that follows doesn't start inside the replacement.
    const AttributedString text(replacement, m_storage.text().attributes(selected.location));
    if (!replaceCharacters(selected, text, TextSelection::caret(selected.location + text.length())))
        return false;
    // The result is ignored: the replacement is already made, so the method returns true even when
    // no match is left.
    findNext(query, options, FindDirection::Forward);
    return true;
}

// All replacements are one change of the span they cover: one batch, one undo step, one
// announcement.
int TextView::replaceAllMatches(
    const QString& query, FindOptions options, const QString& replacement)
{
    const std::vector<TextRange> matches = TextFinder::matches(m_storage.string(), query, options);
    if (matches.empty())
        return 0;
    const TextRange span = matches.front().united(matches.back());
    const int growth = int(replacement.size()) - int(query.size());
    QString newSpan = m_storage.string().mid(span.location, span.length);
    // Last match first, so that the offsets of the earlier ones still hold. With matches at 10 and
    // 20 the span starts at 10, and the replacements go in at offsets 10 and 0.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        newSpan.replace(it->location - span.location, it->length, replacement);
    breakUndoCoalescing();
    // Asked once, with the final text of the whole span. A refusal leaves the storage untouched
    // and counts as no replacements.
    if (!shouldChangeText(span, newSpan))
        return 0;
    m_storage.beginEditing();
    // Each match is replaced on its own rather than the span as a whole, so the text between keeps
    // its attributes and each replacement takes those at its match's start. Going backwards keeps
    // the remaining ranges valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        m_storage.replaceCharacters(
            *it, AttributedString(replacement, m_storage.text().attributes(it->location)));
    m_storage.endEditing();
    didChangeText();
    const int end = span.end() + growth * int(matches.size());
    setSelection(TextSelection::caret(end), SelectionReason::Edit);
    breakUndoCoalescing();
    return int(matches.size());
}

// A null bar removes the current one from the layout and gives its margin back. The earlier bar is
// only unhooked from the event filter, not deleted or hidden here.
void TextView::setFindBar(QWidget* bar)
{
    if (m_findBar)
        m_findBar->removeEventFilter(this);
    m_findBar = bar;
    if (bar) {
        bar->setParent(this);
        bar->installEventFilter(this);
    }
    layoutFindBar();
}

void TextView::layoutFindBar()
{
    // isVisibleTo asks whether the bar would show along with this view, so the margin is right
    // even before the view itself is on screen.
    const bool shown = m_findBar && m_findBar->isVisibleTo(this);
    const int height = shown ? m_findBar->sizeHint().height() : 0;
    setViewportMargins(0, height, 0, 0);
    if (shown)
        m_findBar->setGeometry(
            contentsRect().left(), contentsRect().top(), contentsRect().width(), height);
}

bool TextView::eventFilter(QObject* watched, QEvent* event)
{
    // Also when the bar's own height changes, as its replace row shows or hides.
    if (watched == m_findBar
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
            || event->type() == QEvent::LayoutRequest))
        layoutFindBar();
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Spelling -----------------------------------------------------------------------------------

void TextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    m_spellChecking = enabled;
    // Old marks go in both cases, so switching checking off also removes the squiggles.
    m_misspelled.clear();
    if (enabled)
        checkSpellingOfVisibleText();
    viewport()->update();
}

bool TextView::shouldMarkMisspelling(TextRange) const
{
    return true;
}

void TextView::scheduleSpellCheck()
{
    // Each call starts the delay anew, so with calls at 0 and 100 ms the timer first fires at
    // about 250 ms.
    if (m_spellChecking && m_spellingChecker)
        m_spellTimer.start(kSpellCheckDelay, this);
}

// Checks the whole paragraphs that show in the viewport and replaces their marks.
void TextView::checkSpellingOfVisibleText()
{
    if (!m_spellChecking || !m_spellingChecker || m_storage.length() == 0)
        return;
    const TextRange visible = m_layoutManager.glyphRangeForBoundingRect(visibleContainerRect());
    // Widening to whole paragraphs keeps a word cut by the viewport's edge from being checked in
    // part.
    const TextRange span = m_storage.text().paragraphRange(visible.clamped(m_storage.length()));
    std::vector<TextRange> marks;
    for (const TextRange mark : m_misspelled) {
        // Marks wholly outside the span are kept. For the span { 100, 50 }, a mark { 95, 5 } ends
        // at 100 and stays, while { 148, 4 } overlaps and is dropped, to return only if the
        // checker reports it again.
        if (mark.end() <= span.location || mark.location >= span.end())
            marks.push_back(mark);
    }
    for (const TextRange word : m_spellingChecker(m_storage.string(), span)) {
        if (shouldMarkMisspelling(word))
            marks.push_back(word);
    }
    // The new marks were added after the kept ones, which may lie further down the text, and
    // forMarksIn needs them in order.
    std::sort(marks.begin(), marks.end(),
        [](TextRange a, TextRange b) { return a.location < b.location; });
    m_misspelled.swap(marks);
    viewport()->update();
}

} // namespace wendroft
