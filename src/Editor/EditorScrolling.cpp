/*
 * Remembers the editor's vertical position as a text location plus the distance of its line from
 * the top edge, and scrolls back to it. An anchor read before a relayout and restored after it
 * keeps that line in place although heights above have changed. Positions come from the layout
 * manager in container coordinates, and adding the container origin makes them comparable with the
 * scroll bar's value.
 */
#include "Editor/EditorScrolling.h"

#include "Editor/EditorController.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>

namespace wendroft {

EditorScrolling::EditorScrolling(EditorController& editor)
    : m_editor(editor)
{ }

qreal EditorScrolling::visibleTop() const
{
    return m_editor.textView()->verticalScrollBar()->value();
}

qreal EditorScrolling::lineTop(int location) const
{
    return m_editor.layoutManager().lineFragmentRect(location).top()
        + m_editor.textView()->textContainerOrigin().y();
}

std::optional<ScrollAnchor> EditorScrolling::scrollAnchor() const
{
    const qreal top = visibleTop();
    const int length = m_editor.storage().length();
    if (top <= 1 || length == 0)
        return std::nullopt;
    LayoutManager& layout = m_editor.layoutManager();
    const qreal originY = m_editor.textView()->textContainerOrigin().y();
    // The layout takes container coordinates, so the origin is subtracted here and added again
    // below.
    const int glyph = layout.glyphIndexForPoint(QPointF(0, top - originY));
    const int location = std::min(glyph, length - 1);
    const QRectF line = layout.lineFragmentRect(location);
    // The offset is negative for a line cut by the top edge: line top 480, origin 20 and scroll
    // value 510 give -10, and restoring computes 500 + 10 = 510.
    return ScrollAnchor { location, line.top() + originY - top };
}

std::optional<ScrollAnchor> EditorScrolling::caretAnchor() const
{
    const int length = m_editor.storage().length();
    if (length == 0)
        return std::nullopt;
    TextView* view = m_editor.textView();
    // A caret after the last character has no line fragment of its own to ask for, so the last
    // character stands in.
    const int caret = std::min(view->selectedRange().location, length - 1);
    const qreal y = lineTop(caret);
    const qreal top = visibleTop();
    if (y < top || y > top + view->viewport()->height())
        return std::nullopt;
    return ScrollAnchor { caret, y - top };
}

void EditorScrolling::restoreScroll(const std::optional<ScrollAnchor>& anchor) const
{
    // The text may have become shorter since the anchor was taken.
    if (!anchor || anchor->location < 0 || anchor->location >= m_editor.storage().length())
        return;
    const qreal y = std::max<qreal>(0, lineTop(anchor->location) - anchor->offset);
    QScrollBar* bar = m_editor.textView()->verticalScrollBar();
    if (std::abs(y - bar->value()) > 0.5)
        bar->setValue(int(std::round(y)));
}

void EditorScrolling::scroll(int location) const
{
    TextView* view = m_editor.textView();
    const int length = m_editor.storage().length();
    const int caret = length == 0 ? 0 : std::clamp(location, 0, length - 1);
    view->setSelection(TextSelection::caret(caret));
    view->scrollRangeToVisible(TextRange { caret, length == 0 ? 0 : 1 });
    if (length > 0) {
        // A line at 500 scrolls to 420; one at 30 stops at 0.
        const qreal top = lineTop(caret) - kScrollTopMargin;
        view->verticalScrollBar()->setValue(int(std::round(std::max<qreal>(0, top))));
    }
    if (view->window()->isVisible())
        view->setFocus();
}

} // namespace wendroft
