#include "Platform/Text/TextView.h"

#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace wendroft {

// Find ---------------------------------------------------------------------------------------

void TextView::performTextFinderAction(TextFinderAction action)
{
    emit textFinderActionRequested(action);
    if (m_findBar || m_marks.findQuery().isEmpty())
        return;
    if (action == TextFinderAction::NextMatch)
        findNext(m_marks.findQuery(), m_marks.findOptions(), FindDirection::Forward);
    else if (action == TextFinderAction::PreviousMatch)
        findNext(m_marks.findQuery(), m_marks.findOptions(), FindDirection::Backward);
}

bool TextView::findNext(const QString& query, FindOptions options, FindDirection direction)
{
    showFindMatches(query, options);
    const TextRange selected = m_selection.range();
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

bool TextView::replaceSelectedMatch(
    const QString& query, FindOptions options, const QString& replacement)
{
    const TextRange selected = m_selection.range();
    const std::vector<TextRange> matches = TextFinder::matches(m_storage.string(), query, options);
    if (std::find(matches.begin(), matches.end(), selected) == matches.end())
        return findNext(query, options, FindDirection::Forward);
    const AttributedString text(replacement, m_storage.text().attributes(selected.location));
    if (!replaceCharacters(selected, text, TextSelection::caret(selected.location + text.length())))
        return false;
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
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        newSpan.replace(it->location - span.location, it->length, replacement);
    breakUndoCoalescing();
    if (!shouldChangeText(span, newSpan))
        return 0;
    m_storage.beginEditing();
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

bool TextView::shouldMarkMisspelling(TextRange) const
{
    return true;
}

} // namespace wendroft
