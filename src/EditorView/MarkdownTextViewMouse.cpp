#include "EditorView/MarkdownTextView.h"

#include "BlockModel/ImageAttachment.h"
#include "EditorView/ClickEdits.h"
#include "EditorView/Drawings.h"
#include "EditorView/Footnotes.h"
#include "EditorView/Images.h"
#include "EditorView/InlineMath.h"
#include "EditorView/Links.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

namespace wendroft {

// Hit tests ----------------------------------------------------------------------------------

// The character drawn under the point, its glyphs grown by slop on every side: a point beside a
// line's end, whose nearest character is the last one, hits nothing.
std::optional<int> MarkdownTextView::characterIndex(QPointF viewportPoint, qreal slop) const
{
    const int length = textStorage().length();
    if (length == 0)
        return std::nullopt;
    const QPointF point = textGeometry().containerPointFromViewport(viewportPoint);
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
    if (clickCount == 1 && ClickEdits(*this).toggleTaskAt(point))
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
    return clickCount == 1 && !(modifiers & any)
        && ClickEdits(*this).appendParagraphBelowContent(point);
}

} // namespace wendroft
