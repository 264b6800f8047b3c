#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Links.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

namespace wendroft {

namespace {

constexpr qreal kBelowContentSlop = 6; // a click further below the last line appends a paragraph

} // namespace

// Hit tests ----------------------------------------------------------------------------------

// The character drawn under the point, its glyphs grown by slop on every side: a point beside a
// line's end, whose nearest character is the last one, hits nothing.
std::optional<int> MarkdownTextView::characterIndex(QPointF viewportPoint, qreal slop) const
{
    const int length = textStorage().length();
    if (length == 0)
        return std::nullopt;
    const QPointF point = containerPointFromViewport(viewportPoint);
    const int index = layoutManager().glyphIndexForPoint(point);
    if (index < 0 || index >= length)
        return std::nullopt;
    const QRectF glyph = layoutManager().boundingRect({ index, 1 });
    if (!glyph.adjusted(-slop, -slop, slop, slop).contains(point))
        return std::nullopt;
    return index;
}

// Presses ------------------------------------------------------------------------------------

// The clicks the editor handles itself, in order; anything else is a standard click.
bool MarkdownTextView::takeMouseDown(const QMouseEvent& event, int clickCount)
{
    const QPointF point = event.position();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool command = modifiers & Qt::ControlModifier;
    if (clickCount == 1 && toggleTaskAt(point))
        return true;
    if (command) {
        if (const auto hit = m_links->hit(point)) {
            m_links->open(hit->url);
            return true;
        }
        if (const auto hit = m_footnotes->at(point)) {
            m_footnotes->jump(*hit);
            return true;
        }
    }
    if (!shift) {
        if (const auto math = m_math->at(point)) {
            if (clickCount == 1)
                m_math->edit(math->index);
            return true;
        }
    }
    if (!shift && clickCount <= 2) {
        // A drawing's picture: one click selects the block, two open it in the drawing editor.
        if (const std::optional<TextRange> drawing = m_drawings->blockAt(point)) {
            if (clickCount == 2)
                m_drawings->edit(*drawing);
            else
                setSelectedRange(*drawing, SelectionReason::Mouse);
            return true;
        }
        if (const auto image = m_images->at(point)) {
            if (clickCount == 2)
                m_images->open(*image->attachment);
            else
                setSelection(TextSelection::of({ image->index, 1 }), SelectionReason::Mouse);
            return true;
        }
    }
    const Qt::KeyboardModifiers any
        = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return clickCount == 1 && !(modifiers & any) && appendParagraphBelowContent(point);
}

// A checkbox toggles its task and leaves the selection where it was.
bool MarkdownTextView::toggleTaskAt(QPointF viewportPoint)
{
    auto* manager = qobject_cast<EditorLayoutManager*>(&layoutManager());
    if (!manager || textStorage().length() == 0)
        return false;
    const std::optional<int> location
        = manager->taskCheckbox(containerPointFromViewport(viewportPoint));
    if (!location)
        return false;
    const TextSelection kept = selection();
    m_edits.applyEditOrMove(EditorOps::toggleTask(doc(), *location));
    setSelection(kept, SelectionReason::Edit);
    return true;
}

// A click well below the last line, when that line has text, adds an empty paragraph there.
bool MarkdownTextView::appendParagraphBelowContent(QPointF viewportPoint)
{
    const int end = textStorage().length();
    if (end == 0)
        return false;
    if (doc().para(end - 1).content.isEmpty())
        return false;
    const qreal bottom = layoutManager().lineFragmentRect(end - 1).bottom();
    if (containerPointFromViewport(viewportPoint).y() <= bottom + kBelowContentSlop)
        return false;
    const AttributedString paragraph = EditorOps::newlineString(BlockInfo::plain(), std::nullopt);
    breakUndoCoalescing();
    if (!shouldChangeText({ end, 0 }, paragraph.string()))
        return false;
    textStorage().replaceCharacters({ end, 0 }, paragraph);
    didChangeText();
    setSelection(TextSelection::caret(end), SelectionReason::Edit);
    m_typingStyle.setOverride(std::nullopt);
    breakUndoCoalescing();
    scrollRangeToVisible(selectedRange());
    return true;
}

} // namespace wendroft
