/*
 * Searches through TextFinder and applies the results to the view as selections and edits. Menu
 * actions go out as a signal first, and without a find bar the next and previous commands repeat
 * the query held by TextMarks, which findNext stores there on each search. Replacing one match
 * goes through the view's replaceCharacters and then finds the next; replacing all of them edits
 * the storage in one batch after a single shouldChangeText.
 */
#include "Platform/Text/TextFindCommands.h"

#include "Platform/Text/TextMarks.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QApplication>

#include <algorithm>

namespace wendroft {

TextFindCommands::TextFindCommands(
    TextView& view, TextMarks& marks, FindBarSlot::TopMarginSetter setTopMargin)
    : m_view(view)
    , m_marks(marks)
    , m_barSlot(view, std::move(setTopMargin))
{ }

void TextFindCommands::perform(TextFinderAction action)
{
    // Emitted before the bar is looked up, so a bar that a directly connected slot puts in the
    // slot already counts. The two show actions do nothing further here.
    emit actionRequested(action);
    if (m_barSlot.bar())
        return;
    if (action == TextFinderAction::NextMatch)
        repeatFind(FindDirection::Forward);
    else if (action == TextFinderAction::PreviousMatch)
        repeatFind(FindDirection::Backward);
}

bool TextFindCommands::findNext(const QString& query, FindOptions options, FindDirection direction)
{
    m_marks.showFindMatches(query, options);
    const TextRange selected = m_view.selectedRange();
    // Starts beyond the selection so that the current match is not found again: with {5, 3}
    // selected, forward looks from 8 and backward for matches ending at or before 5. A sole match
    // is still found again by wrapping.
    const int from = direction == FindDirection::Forward ? selected.end() : selected.location;
    const std::optional<TextRange> match
        = TextFinder::next(m_view.textStorage().string(), query, options, from, direction);
    if (!match) {
        QApplication::beep();
        return false;
    }
    m_view.setSelection(TextSelection::of(*match), SelectionReason::Navigation);
    m_view.scrollRangeToVisible(*match);
    return true;
}

bool TextFindCommands::replaceSelectedMatch(
    const QString& query, FindOptions options, const QString& replacement)
{
    const TextStorage& storage = m_view.textStorage();
    const TextRange selected = m_view.selectedRange();
    const std::vector<TextRange> matches = TextFinder::matches(storage.string(), query, options);
    // The selection has to be exactly one of the matches; otherwise nothing is replaced, and the
    // call just moves to the next match and returns whether there was one.
    if (std::find(matches.begin(), matches.end(), selected) == matches.end())
        return findNext(query, options, FindDirection::Forward);
    // The replacement takes the look of the match's first character.
    const AttributedString text(replacement, storage.text().attributes(selected.location));
    if (!m_view.replaceCharacters(
            selected, text, TextSelection::caret(selected.location + text.length())))
        return false;
    // The caret now stands behind the replacement, so a query contained in it is not found there
    // at once. The result is ignored: the replacement was made even if no match is left.
    findNext(query, options, FindDirection::Forward);
    return true;
}

// All replacements are one change of the span they cover: one batch, one undo step, one
// announcement.
int TextFindCommands::replaceAllMatches(
    const QString& query, FindOptions options, const QString& replacement)
{
    TextStorage& storage = m_view.textStorage();
    const std::vector<TextRange> matches = TextFinder::matches(storage.string(), query, options);
    if (matches.empty())
        return 0;
    const TextRange span = matches.front().united(matches.back());
    // Each match is as long as the query, so each replacement changes the length by the same
    // amount.
    const int growth = int(replacement.size()) - int(query.size());
    QString newSpan = storage.string().mid(span.location, span.length);
    // From back to front, so the offsets of the matches still to come stay valid. The finished
    // span is built first because shouldChangeText needs it before the storage changes.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        newSpan.replace(it->location - span.location, it->length, replacement);
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText(span, newSpan))
        return 0;
    storage.beginEditing();
    // Also from back to front, which keeps both the ranges and the attributes read at their starts
    // correct.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
        storage.replaceCharacters(
            *it, AttributedString(replacement, storage.text().attributes(it->location)));
    storage.endEditing();
    m_view.didChangeText();
    // The end of the last replacement: "cat dog cat" with "lion" for "cat" has a span ending at 11
    // and a growth of 1 for each of 2 matches, so the caret goes to 13.
    const int end = span.end() + growth * int(matches.size());
    m_view.setSelection(TextSelection::caret(end), SelectionReason::Edit);
    m_view.undoRecording().breakCoalescing();
    return int(matches.size());
}

void TextFindCommands::repeatFind(FindDirection direction)
{
    if (!m_marks.findQuery().isEmpty())
        findNext(m_marks.findQuery(), m_marks.findOptions(), direction);
}

} // namespace wendroft
