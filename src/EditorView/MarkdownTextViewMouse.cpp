#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/EditorLayoutManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

namespace wendroft {

namespace {

constexpr qreal kBelowContentSlop = 6; // a click further below the last line appends a paragraph
constexpr qreal kLinkSlop = 1;
constexpr qreal kAttachmentSlop = 1;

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

template <typename T>
std::optional<MarkdownTextView::AttachmentHit<T>> MarkdownTextView::attachmentAt(int index) const
{
    const AttributedString& text = textStorage().text();
    if (index < 0 || index >= text.length())
        return std::nullopt;
    const auto value = text.attribute(kAttachmentAttribute, index);
    auto attachment = value ? value->as<T>() : nullptr;
    if (!attachment)
        return std::nullopt;
    return AttachmentHit<T> { index, std::move(attachment) };
}

template std::optional<MarkdownTextView::ImageHit> MarkdownTextView::attachmentAt<ImageAttachment>(
    int) const;
template std::optional<MarkdownTextView::MathHit> MarkdownTextView::attachmentAt<MathAttachment>(
    int) const;

std::optional<MarkdownTextView::LinkHit> MarkdownTextView::linkHit(QPointF viewportPoint)
{
    const std::optional<int> index = characterIndex(viewportPoint, kLinkSlop);
    if (!index)
        return std::nullopt;
    const AttributedString& text = textStorage().text();
    TextRange range;
    const auto link = text.attribute(kLinkAttribute, *index, &range, { 0, text.length() });
    if (!link || !link->isString())
        return std::nullopt;
    return LinkHit { range, link->toString(), *index };
}

std::optional<MarkdownTextView::ImageHit> MarkdownTextView::imageAttachment(QPointF viewportPoint)
{
    const std::optional<int> index = characterIndex(viewportPoint, kAttachmentSlop);
    return index ? attachmentAt<ImageAttachment>(*index) : std::nullopt;
}

std::optional<MarkdownTextView::MathHit> MarkdownTextView::mathAttachment(QPointF viewportPoint)
{
    const std::optional<int> index = characterIndex(viewportPoint, kAttachmentSlop);
    return index ? attachmentAt<MathAttachment>(*index) : std::nullopt;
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
        if (const auto hit = linkHit(point)) {
            openLink(hit->url);
            return true;
        }
        if (const auto hit = footnote(point)) {
            jumpToFootnote(*hit);
            return true;
        }
    }
    if (!shift) {
        if (const auto math = mathAttachment(point)) {
            if (clickCount == 1)
                editMath(math->index);
            return true;
        }
    }
    if (!shift && clickCount <= 2) {
        // A drawing's picture: one click selects the block, two open it in the drawing editor.
        if (const std::optional<TextRange> drawing = drawioBlock(point)) {
            if (clickCount == 2)
                editDrawio(*drawing);
            else
                setSelectedRange(*drawing, SelectionReason::Mouse);
            return true;
        }
        if (const auto image = imageAttachment(point)) {
            if (clickCount == 2)
                openImage(*image->attachment);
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
    applyEditOrMove(EditorOps::toggleTask(doc(), *location));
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
    m_typingOverride.reset();
    breakUndoCoalescing();
    scrollRangeToVisible(selectedRange());
    return true;
}

} // namespace wendroft
