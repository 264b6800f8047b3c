/*
 * Edits formulas that sit in the text as single attachment characters. Inserting and editing both
 * lead to one popover request, whose callbacks come back to commit or remove with a range that has
 * been tracked in the meantime. Deleting into a formula bypasses the popover and swaps the
 * attachment for its source text. The changes to the text go through the view's edits object, each
 * with an explicit caret position.
 */
#include "EditorView/InlineMath.h"

#include "BlockModel/MathAttachment.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/TrackedRange.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QPointer>

namespace wendroft {

namespace {

constexpr qreal kAttachmentSlop = 1;

} // namespace

InlineMath::InlineMath(MarkdownTextView& view)
    : m_view(view)
{ }

std::optional<InlineMath::Hit> InlineMath::selected() const
{
    const TextRange selection = m_view.selectedRange();
    // A formula occupies exactly one character, so a selection of another length cannot be just a
    // formula.
    if (selection.length != 1)
        return std::nullopt;
    return ViewText::attachmentAt<MathAttachment>(m_view.textStorage().text(), selection.location);
}

std::optional<InlineMath::Hit> InlineMath::at(QPointF viewportPoint) const
{
    const std::optional<int> index
        = m_view.textGeometry().characterIndex(viewportPoint, kAttachmentSlop);
    return index ? ViewText::attachmentAt<MathAttachment>(m_view.textStorage().text(), *index)
                 : std::nullopt;
}

void InlineMath::edit(int index)
{
    const std::optional<Hit> hit
        = ViewText::attachmentAt<MathAttachment>(m_view.textStorage().text(), index);
    if (!hit)
        return;
    // The formula is selected before the popover opens, and the same one-character range is what a
    // commit will replace.
    m_view.setSelection(TextSelection::of({ index, 1 }));
    showPopover({ index, 1 }, hit->attachment->latex(), std::nullopt);
}

void InlineMath::insert()
{
    const AttributedString& text = m_view.textStorage().text();
    // An empty text has no paragraph to look up, and the clamp below needs a valid upper bound.
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    const TextRange selection = m_view.selectedRange();
    const ParagraphEntry para
        = m_view.doc().para(std::clamp(selection.location, 0, text.length() - 1));
    if (!ViewText::isFormattable(*para.info)) {
        QApplication::beep();
        return;
    }
    std::optional<QString> initial;
    if (!selection.isEmpty()) {
        // The paragraph is the one at the selection's start, so a selection running past its
        // content, for example into the next block, is refused: one formula cannot replace text
        // across blocks.
        if (selection.end() > para.content.end()) {
            QApplication::beep();
            return;
        }
        const QString selected = text.string().mid(selection.location, selection.length);
        // Attachment characters have no LaTeX to offer, so a selection containing one opens the
        // popover unseeded. A commit still replaces the whole selection.
        if (!selected.contains(kAttachmentCharacter))
            initial = MathAttachment::normalized(selected);
    }
    m_view.setFocus(Qt::OtherFocusReason);
    showPopover(selection, std::nullopt, initial);
}

// The popover's callbacks carry the range it opened for, followed through the edits made while
// it is open: once an edit touches the range, committing or removing only closes.
void InlineMath::showPopover(
    TextRange range, const std::optional<QString>& latex, const std::optional<QString>& initial)
{
    if (!m_view.services.presentMathPopover)
        return;
    // State shared by the three callbacks. It lives as long as one of them is held, and they all
    // consult the same tracked range. The view pointer turns null when the view is destroyed,
    // which each callback checks before using it.
    struct Target
    {
        Target(MarkdownTextView* view, TextRange range)
            : view(view)
            , range(view->textStorage(), range)
        { }
        QPointer<MarkdownTextView> view;
        TrackedRange range;
    };
    const auto target = std::make_shared<Target>(&m_view, range);
    QRectF anchor;
    // A range wrapped over two lines yields several rectangles; their union, converted to viewport
    // coordinates, becomes the anchor. An empty range may yield nothing to unite, and the caret's
    // rectangle then stands in.
    for (const QRectF& rect : m_view.layoutManager().enclosingRects(range))
        anchor = anchor.united(m_view.textGeometry().viewportRectFromContainer(rect));
    MathPopoverRequest request;
    request.anchor = anchor.isNull() ? m_view.textGeometry().caretRect() : anchor;
    // The existing formula's source takes precedence over the seed. Only an existing formula sets
    // hasExisting, so text picked up from the selection still counts as a new formula.
    request.initial = latex.value_or(initial.value_or(QString()));
    request.hasExisting = latex.has_value();
    request.onCommit = [target](const QString& newLatex) {
        if (target->view)
            target->view->math().commit(newLatex, target->range);
    };
    request.onRemove = [target] {
        if (target->view)
            target->view->math().remove(target->range);
    };
    request.onClose = [target] {
        if (target->view)
            target->view->setFocus(Qt::OtherFocusReason);
    };
    m_view.services.presentMathPopover(request);
}

// Puts the formula in place of the tracked range. Focus returns to the view even when the range
// has been lost and nothing is replaced.
void InlineMath::commit(const QString& latex, const TrackedRange& tracked)
{
    m_view.setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> range = tracked.range();
    const AttributedString& text = m_view.textStorage().text();
    if (!range || range->end() > text.length())
        return;
    Attributes attributes;
    // Replacing a formula keeps the attributes it had, so its surrounding style survives.
    // Otherwise the attributes come from the typing style, which has to be prepared for this range
    // before it is read.
    if (range->length == 1 && ViewText::attachmentAt<MathAttachment>(text, range->location)) {
        attributes = text.attributes(range->location);
    } else {
        m_view.typingStyle().prepare(*range);
        attributes = m_view.typing().attributes();
    }
    attributes.insert(
        kAttachmentAttribute, AttributeValue(std::make_shared<MathAttachment>(latex)));
    // Whatever length was replaced, the formula is one character long: replacing { 5, 3 } puts it
    // at 5 and the caret at 6.
    m_view.edits().replaceWithCaret(
        *range, AttributedString(QString(kAttachmentCharacter), attributes), range->location + 1);
}

void InlineMath::remove(const TrackedRange& tracked)
{
    m_view.setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> range = tracked.range();
    // The range may have been dropped by an edit, or may no longer fit the text; in both cases
    // only the focus changes.
    if (!range || range->end() > m_view.textStorage().length())
        return;
    m_view.edits().replaceWithCaret(*range, AttributedString(), range->location);
}

// Backspace after a formula opens it into "$" and its source, the closing "$" removed.
bool InlineMath::expandBeforeCaret()
{
    const TextRange selection = m_view.selectedRange();
    // A caret at 0 has no character before it, and a real selection is not this method's business.
    // False means the text was left untouched.
    if (!selection.isEmpty() || selection.location < 1)
        return false;
    const AttributedString& text = m_view.textStorage().text();
    const std::optional<Hit> hit
        = ViewText::attachmentAt<MathAttachment>(text, selection.location - 1);
    if (!hit)
        return false;
    Attributes attributes = text.attributes(hit->index);
    // The source is ordinary text, so it keeps the formula's other attributes but must not carry
    // the attachment.
    attributes.remove(kAttachmentAttribute);
    const AttributedString source(u'$' + hit->attachment->latex(), attributes);
    // For the formula "a+b" at index 4 with the caret at 5, "$a+b" fills 4 to 7 and the caret
    // lands at 8, where the closing "$" would be typed.
    return m_view.edits().replaceWithCaret({ hit->index, 1 }, source, hit->index + source.length());
}

// Delete before a formula opens it into its source and "$", the opening "$" removed.
bool InlineMath::expandAfterCaret()
{
    const TextRange selection = m_view.selectedRange();
    if (!selection.isEmpty())
        return false;
    const AttributedString& text = m_view.textStorage().text();
    const std::optional<Hit> hit = ViewText::attachmentAt<MathAttachment>(text, selection.location);
    if (!hit)
        return false;
    Attributes attributes = text.attributes(hit->index);
    attributes.remove(kAttachmentAttribute);
    const AttributedString source(hit->attachment->latex() + u'$', attributes);
    // The caret stays in front of the source: "a+b" at index 4 becomes "a+b$" with the caret still
    // at 4, where the opening "$" would go.
    return m_view.edits().replaceWithCaret({ hit->index, 1 }, source, hit->index);
}

} // namespace wendroft
