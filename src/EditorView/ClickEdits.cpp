/*
 * Turns a mouse press into at most one action and reports whether the press was used up. Targets
 * are tried in a fixed order and the first hit ends the search, so an earlier test hides a later
 * one. Points arrive in viewport coordinates and are converted to container coordinates where the
 * layout manager is asked. Only the view reference is kept, so nothing carries over from one press
 * to the next.
 */
#include "EditorView/ClickEdits.h"

#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Links.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

namespace wendroft {

namespace {

constexpr qreal kBelowContentSlop = 6; // a click further below the last line appends a paragraph

} // namespace

ClickEdits::ClickEdits(MarkdownTextView& view)
    : m_view(view)
{ }

// The clicks the editor handles itself, in order; anything else is a standard click.
bool ClickEdits::take(const QMouseEvent& event, int clickCount)
{
    const QPointF point = event.position();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool command = modifiers & Qt::ControlModifier;
    // The second press of a double click comes with count 2 and skips this, so a double click
    // toggles once. Modifiers are not looked at here.
    if (clickCount == 1 && toggleTaskAt(point))
        return true;
    // A miss with Control held is not the end: math and pictures below are still tried.
    if (command) {
        if (const auto hit = m_view.links().hit(point)) {
            m_view.links().open(hit->url);
            return true;
        }
        if (const auto hit = m_view.footnotes().at(point)) {
            m_view.footnotes().jump(*hit);
            return true;
        }
    }
    if (!shift) {
        if (const auto math = m_view.math().at(point)) {
            // Later presses are taken without an action, which keeps the standard multi-click
            // selection away from the formula.
            if (clickCount == 1)
                m_view.math().edit(math->index);
            return true;
        }
    }
    if (!shift && clickCount <= 2) {
        // A drawing's picture: one click selects the block, two open it in the drawing editor.
        if (const std::optional<TextRange> drawing = m_view.drawings().blockAt(point)) {
            if (clickCount == 2)
                m_view.drawings().edit(*drawing);
            else
                m_view.setSelectedRange(*drawing, SelectionReason::Mouse);
            return true;
        }
        if (const auto image = m_view.images().at(point)) {
            if (clickCount == 2)
                m_view.images().open(*image->attachment);
            else
                m_view.setSelection(TextSelection::of({ image->index, 1 }), SelectionReason::Mouse);
            return true;
        }
    }
    const Qt::KeyboardModifiers any
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return clickCount == 1 && !(modifiers & any) && appendParagraphBelowContent(point);
}

bool ClickEdits::toggleTaskAt(QPointF viewportPoint)
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&m_view.layoutManager());
    if (!manager || m_view.textStorage().length() == 0)
        return false;
    const std::optional<int> location
        = manager->taskCheckbox(m_view.textGeometry().containerPointFromViewport(viewportPoint));
    if (!location)
        return false;
    // The edit may move the selection, so it is saved before and put back after.
    const TextSelection kept = m_view.selection();
    m_view.edits().applyEditOrMove(EditorOps::toggleTask(m_view.doc(), *location));
    m_view.setSelection(kept, SelectionReason::Edit);
    return true;
}

bool ClickEdits::appendParagraphBelowContent(QPointF viewportPoint)
{
    TextStorage& storage = m_view.textStorage();
    const int end = storage.length();
    if (end == 0)
        return false;
    // An empty last paragraph is already there to type in, so the press is left to the standard
    // caret placement.
    if (m_view.doc().para(end - 1).content.isEmpty())
        return false;
    // With a bottom of 200, a click at y 206 is refused and one at 207 appends.
    const qreal bottom = m_view.layoutManager().lineFragmentRect(end - 1).bottom();
    if (m_view.textGeometry().containerPointFromViewport(viewportPoint).y()
        <= bottom + kBelowContentSlop)
        return false;
    const AttributedString paragraph = EditorOps::newlineString(BlockInfo::plain(), std::nullopt);
    // Together with the break below, this keeps the new paragraph apart from typing before and
    // after it in the undo history.
    m_view.undoRecording().breakCoalescing();
    if (!m_view.shouldChangeText({ end, 0 }, paragraph.string()))
        return false;
    storage.replaceCharacters({ end, 0 }, paragraph);
    m_view.didChangeText();
    // The caret goes to the old length, in front of the inserted newline: with 10 characters
    // before, it stands at 10.
    m_view.setSelection(TextSelection::caret(end), SelectionReason::Edit);
    m_view.typingStyle().setOverride(std::nullopt);
    m_view.undoRecording().breakCoalescing();
    m_view.scrollRangeToVisible(m_view.selectedRange());
    return true;
}

} // namespace wendroft
