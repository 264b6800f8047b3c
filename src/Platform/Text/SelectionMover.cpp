/*
 * Computes where a movement command takes the view's selection and applies it. moved() works out
 * horizontal and document moves itself from the text and the line ranges, and hands vertical ones
 * to movedVertically(), which hit-tests the layout at a remembered x. move() sets the result on
 * the view, keeps that x alive across a run of vertical moves and scrolls to the head.
 */
#include "Platform/Text/SelectionMover.h"

#include "Platform/Text/CaretLine.h"
#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>

namespace wendroft {

SelectionMover::SelectionMover(TextView& view)
    : m_view(view)
{ }

bool SelectionMover::isVertical(TextMovement movement)
{
    return movement == TextMovement::LineUp || movement == TextMovement::LineDown
        || movement == TextMovement::PageUp || movement == TextMovement::PageDown;
}

// Without extension a selection collapses to the edge in the direction of travel before
// character moves.
TextSelection SelectionMover::moved(TextMovement movement, bool extend)
{
    const TextStorage& storage = m_view.textStorage();
    const AttributedString& text = storage.text();
    const TextSelection selection = m_view.selection();
    const TextRange range = selection.range();
    const bool collapse = !extend && !selection.isEmpty();
    const int head = selection.head;
    // An index where a line wraps belongs to two lines; the affinity picks one of them.
    const auto lineAt = [&](int index) {
        return CaretLine::at(storage, m_view.layoutManager(), index, selection.affinity).range;
    };
    int target = head;
    SelectionAffinity affinity = SelectionAffinity::Downstream;
    switch (movement) {
    case TextMovement::CharacterBackward:
        target = collapse ? range.location : CaretNavigator::previousCharacter(text, head);
        break;
    case TextMovement::CharacterForward:
        target = collapse ? range.end() : CaretNavigator::nextCharacter(text, head);
        break;
    case TextMovement::WordBackward:
        // A character move stops at the edge of a selection, while word, line and paragraph moves
        // go on from that edge.
        target = CaretNavigator::previousWordStart(text, collapse ? range.location : head);
        break;
    case TextMovement::WordForward:
        target = CaretNavigator::nextWordEnd(text, collapse ? range.end() : head);
        break;
    case TextMovement::LineStart:
        target = lineAt(collapse ? range.location : head).location;
        break;
    case TextMovement::LineEnd: {
        const TextRange line = lineAt(collapse ? range.end() : head);
        target = line.end();
        // The line's range includes its LF, and the caret must stay before it: for "hello\n" at 0
        // the end is 6 and the target 5. Where a line merely wraps, its end is also the start of
        // the next line, and only the upstream affinity keeps the caret on this one.
        if (target > line.location && isParagraphEndAt(target - 1))
            --target;
        else if (target < text.length())
            affinity = SelectionAffinity::Upstream;
        break;
    }
    case TextMovement::ParagraphStart:
        target = CaretNavigator::paragraphContent(text, collapse ? range.location : head).location;
        break;
    case TextMovement::ParagraphEnd:
        target = CaretNavigator::paragraphContent(text, collapse ? range.end() : head).end();
        break;
    case TextMovement::LineUp:
    case TextMovement::LineDown:
    case TextMovement::PageUp:
    case TextMovement::PageDown:
        return movedVertically(movement, extend);
    case TextMovement::DocumentStart:
        target = 0;
        break;
    case TextMovement::DocumentEnd:
        target = text.length();
        break;
    }
    if (extend)
        return { selection.anchor, target, affinity };
    return TextSelection::caret(target, affinity);
}

void SelectionMover::move(TextMovement movement, bool extend)
{
    const TextSelection next = moved(movement, extend);
    // Read after moved(), which may have just set it, and put back after setSelection(), so that a
    // change of selection in between does not end the run of vertical moves.
    const std::optional<qreal> goal = m_goalX;
    m_view.setSelection(next, SelectionReason::Navigation);
    if (isVertical(movement))
        m_goalX = goal;
    m_view.scrollRangeToVisible({ m_view.selection().head, 0 });
}

// Up and down keep the x where the run of vertical moves began; a page moves by the height of
// the viewport and scrolls with it.
TextSelection SelectionMover::movedVertically(TextMovement movement, bool extend)
{
    const TextStorage& storage = m_view.textStorage();
    LayoutManager& layout = m_view.layoutManager();
    const TextSelection selection = m_view.selection();
    const bool down = movement == TextMovement::LineDown || movement == TextMovement::PageDown;
    const bool byPage = movement == TextMovement::PageUp || movement == TextMovement::PageDown;
    const TextRange range = selection.range();
    // Without extension a selection is left from its lower edge when going down and from its upper
    // edge when going up. The stored affinity describes the head alone, so another starting edge
    // counts as downstream.
    const int from
        = extend || selection.isEmpty() ? selection.head : (down ? range.end() : range.location);
    const SelectionAffinity fromAffinity
        = from == selection.head ? selection.affinity : SelectionAffinity::Downstream;
    const QRectF caret = layout.insertionRect(from,
        fromAffinity == SelectionAffinity::Upstream ? LayoutManager::Affinity::Upstream
                                                    : LayoutManager::Affinity::Downstream);
    // Set by the first move of a run only; passing through a short line therefore does not pull
    // the caret to the left for good.
    if (!m_goalX)
        m_goalX = caret.x();
    const CaretLine line = CaretLine::at(storage, layout, from, fromAffinity);
    const qreal page = m_view.viewport()->height();
    qreal y;
    // A page is measured from the middle of the caret; a line step aims half a unit past the
    // line's edge, just inside its neighbour.
    if (byPage)
        y = caret.center().y() + (down ? page : -page);
    else
        y = down ? line.rect.bottom() + 0.5 : line.rect.top() - 0.5;
    // Past either end of the document the target is that end, so moving up from the first line
    // goes to index 0.
    const auto targetAt = [&](qreal at) {
        if (at < 0)
            return 0;
        if (at >= layout.documentHeight())
            return storage.length();
        return layout.insertionIndexForPoint({ *m_goalX, at });
    };
    int target = targetAt(y);
    // A cell's padding lies between its lines and the next row: a step that stays on the line
    // goes on past the cell's frame.
    if (const auto cell = layout.tableScroller().cellClipRect(from); cell && !byPage
        && CaretLine::at(storage, layout, target, fromAffinity).range == line.range) {
        y = down ? cell->bottom() + 0.5 : cell->top() - 0.5;
        target = targetAt(y);
    }
    SelectionAffinity affinity = SelectionAffinity::Downstream;
    // The hit index may be a wrap point, shared by two lines. The caret goes upstream when only
    // the line ending there holds the aimed point; otherwise it would appear at the start of the
    // line below. Outside the document there is no line to test.
    if (y >= 0 && y < layout.documentHeight()) {
        const auto lineHolds = [&](SelectionAffinity side) {
            return CaretLine::at(storage, layout, target, side).rect.contains(*m_goalX, y);
        };
        if (target > 0 && !lineHolds(SelectionAffinity::Downstream)
            && lineHolds(SelectionAffinity::Upstream))
            affinity = SelectionAffinity::Upstream;
    }
    if (byPage) {
        // setValue() clamps to the bar's range, so near the document's ends the view scrolls by
        // less than a page.
        QScrollBar* bar = m_view.verticalScrollBar();
        bar->setValue(bar->value() + int(down ? page : -page));
    }
    if (extend)
        return { selection.anchor, target, affinity };
    return TextSelection::caret(target, affinity);
}

bool SelectionMover::isParagraphEndAt(int index) const
{
    const QString& text = m_view.textStorage().string();
    return index >= 0 && index < text.size() && text.at(index) == QLatin1Char('\n');
}

} // namespace wendroft
