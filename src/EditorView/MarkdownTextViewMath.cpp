/*
 * Inserts, edits, removes and unfolds inline formulas, each held in the text as one attachment
 * character. Inserting and editing both open the popover, whose callbacks come back to commitMath
 * or removeMath with a tracked range. All changes to the text end in replaceWithCaret, which the
 * footnote and link code uses as well.
 */
#include "EditorView/MarkdownTextView.h"

#include "BlockModel/MathAttachment.h"
#include "EditorView/TrackedRange.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

namespace wendroft {

// Every change of this kind is one undo step whose caret gets an empty typing style.
bool MarkdownTextView::replaceWithCaret(
    TextRange range, const AttributedString& replacement, int caret)
{
    // Breaking the coalescing both here and after the edit keeps typing on either side out of this
    // undo step.
    breakUndoCoalescing();
    // A refusal leaves text, caret and override untouched; callers use the false result to skip
    // what depends on the edit.
    if (!shouldChangeText(range, replacement.string()))
        return false;
    textStorage().replaceCharacters(range, replacement);
    didChangeText();
    setSelection(TextSelection::caret(caret), SelectionReason::Edit);
    // The override is tied to the caret's position, so it is built after the selection is set.
    m_typingOverride = TypingOverride { selectedRange().location, {} };
    breakUndoCoalescing();
    scrollRangeToVisible(selectedRange());
    return true;
}

std::optional<MarkdownTextView::MathHit> MarkdownTextView::selectedMath() const
{
    const TextRange selection = selectedRange();
    // A formula is one character long, so no other selection length can be a selected formula.
    if (selection.length != 1)
        return std::nullopt;
    return attachmentAt<MathAttachment>(selection.location);
}

void MarkdownTextView::editMath(int index)
{
    const std::optional<MathHit> hit = attachmentAt<MathAttachment>(index);
    if (!hit)
        return;
    setSelection(TextSelection::of({ index, 1 }));
    showMathPopover({ index, 1 }, hit->attachment->latex(), std::nullopt);
}

void MarkdownTextView::insertInlineMath()
{
    const AttributedString& text = textStorage().text();
    if (text.isEmpty()) {
        QApplication::beep();
        return;
    }
    const TextRange selection = selectedRange();
    // A caret at the very end stands one past the last character; clamping gives it the last
    // paragraph.
    const ParagraphEntry para = doc().para(std::clamp(selection.location, 0, text.length() - 1));
    if (!isFormattable(*para.info)) {
        QApplication::beep();
        return;
    }
    std::optional<QString> initial;
    if (!selection.isEmpty()) {
        // A formula is inline, so a selection reaching beyond its paragraph's content is refused.
        if (selection.end() > para.content.end()) {
            QApplication::beep();
            return;
        }
        const QString selected = text.string().mid(selection.location, selection.length);
        // Selected text becomes the popover's first content, unless it holds an attachment. The
        // popover then starts empty, yet a commit still replaces the whole selection.
        if (!selected.contains(kAttachmentCharacter))
            initial = MathAttachment::normalized(selected);
    }
    setFocus(Qt::OtherFocusReason);
    showMathPopover(selection, std::nullopt, initial);
}

// The popover's callbacks carry the range it opened for, followed through the edits made while
// it is open: once an edit touches the range, committing or removing only closes.
void MarkdownTextView::showMathPopover(
    TextRange range, const std::optional<QString>& latex, const std::optional<QString>& initial)
{
    if (!services.presentMathPopover)
        return;
    struct Target
    {
        Target(MarkdownTextView* view, TextRange range)
            : view(view)
            , range(view->textStorage(), range)
        { }
        QPointer<MarkdownTextView> view;
        TrackedRange range;
    };
    // The three callbacks share this object, so one tracked range serves them all and lives as
    // long as the last of them.
    const auto target = std::make_shared<Target>(this, range);
    QRectF anchor;
    for (const QRectF& rect : layoutManager().enclosingRects(range))
        anchor = anchor.united(viewportRectFromContainer(rect));
    MathPopoverRequest request;
    // With no rectangles to unite the anchor stays null, and the caret's place is used instead.
    request.anchor = anchor.isNull() ? caretRect() : anchor;
    // The source of an existing formula comes before any initial text. Only the former makes
    // hasExisting true.
    request.initial = latex.value_or(initial.value_or(QString()));
    request.hasExisting = latex.has_value();
    request.onCommit = [target](const QString& newLatex) {
        if (target->view)
            target->view->commitMath(newLatex, target->range);
    };
    request.onRemove = [target] {
        if (target->view)
            target->view->removeMath(target->range);
    };
    request.onClose = [target] {
        if (target->view)
            target->view->setFocus(Qt::OtherFocusReason);
    };
    services.presentMathPopover(request);
}

void MarkdownTextView::commitMath(const QString& latex, const TrackedRange& tracked)
{
    setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> range = tracked.range();
    if (!range || range->end() > textStorage().length())
        return;
    Attributes attributes;
    // Replacing a formula keeps its attributes; a new one takes the typing attributes for the
    // range. Either way the attachment attribute is then set to a new object.
    if (range->length == 1 && attachmentAt<MathAttachment>(range->location)) {
        attributes = textStorage().text().attributes(range->location);
    } else {
        prepareTypingAttributes(*range);
        attributes = typingAttributes();
    }
    attributes.insert(
        kAttachmentAttribute, AttributeValue(std::make_shared<MathAttachment>(latex)));
    // The replacement is one character whatever the length of the range, so the caret behind it is
    // always location + 1.
    replaceWithCaret(
        *range, AttributedString(QString(kAttachmentCharacter), attributes), range->location + 1);
}

void MarkdownTextView::removeMath(const TrackedRange& tracked)
{
    setFocus(Qt::OtherFocusReason);
    const std::optional<TextRange> range = tracked.range();
    if (!range || range->end() > textStorage().length())
        return;
    replaceWithCaret(*range, AttributedString(), range->location);
}

// Backspace after a formula opens it into "$" and its source, the closing "$" removed.
bool MarkdownTextView::expandMathBeforeCaret()
{
    const TextRange selection = selectedRange();
    // At position 0 there is no character before the caret. False tells the caller that nothing
    // was expanded.
    if (!selection.isEmpty() || selection.location < 1)
        return false;
    const std::optional<MathHit> hit = attachmentAt<MathAttachment>(selection.location - 1);
    if (!hit)
        return false;
    Attributes attributes = textStorage().text().attributes(hit->index);
    // The source keeps the formula's other attributes, but as plain characters it must not carry
    // the attachment.
    attributes.remove(kAttachmentAttribute);
    const AttributedString source(u'$' + hit->attachment->latex(), attributes);
    // The caret goes behind the source. For "x^2" at index 5 the text becomes "$x^2" and the caret
    // moves to 9.
    return replaceWithCaret({ hit->index, 1 }, source, hit->index + source.length());
}

// Delete before a formula opens it into its source and "$", the opening "$" removed.
bool MarkdownTextView::expandMathAfterCaret()
{
    const TextRange selection = selectedRange();
    if (!selection.isEmpty())
        return false;
    const std::optional<MathHit> hit = attachmentAt<MathAttachment>(selection.location);
    if (!hit)
        return false;
    Attributes attributes = textStorage().text().attributes(hit->index);
    attributes.remove(kAttachmentAttribute);
    const AttributedString source(hit->attachment->latex() + u'$', attributes);
    // The caret stays in front of the source. For "x^2" at index 5 the text becomes "x^2$" and the
    // caret is at 5.
    return replaceWithCaret({ hit->index, 1 }, source, hit->index);
}

} // namespace wendroft
