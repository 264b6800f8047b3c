#include "EditorView/MarkdownTextView.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>

namespace wendroft {

// The link command: the link under the caret, or the selection, in a paragraph that takes inline
// styles; code, raw text and dividers beep.
void MarkdownTextView::editLink()
{
    const TextRange selection = selectedRange();
    const int length = textStorage().length();
    if (length == 0) {
        QApplication::beep();
        return;
    }
    const ParagraphEntry para = doc().para(std::clamp(selection.location, 0, length - 1));
    if (!isFormattable(*para.info)) {
        QApplication::beep();
        return;
    }
    const std::optional<LinkRun> run = link(selection.location);
    if (!run) {
        showLinkPopover(selection, std::nullopt);
    } else if (selection.isEmpty()) {
        showLinkPopover(run->range, run->url);
    } else {
        // A selection reaching past the link's end makes a new link, so nothing is offered to keep.
        const bool covered = run->range.end() >= selection.end();
        showLinkPopover(selection, covered ? std::optional(run->url) : std::nullopt);
    }
}

// The popover's callbacks hold the view weakly; the target stays the range the popover opened for.
void MarkdownTextView::showLinkPopover(TextRange target, const std::optional<QString>& existingURL)
{
    if (!services.presentLinkPopover)
        return;
    LinkPopoverRequest request;
    request.anchor = viewRect(target);
    request.existingURL = existingURL;
    request.onCommit = [view = QPointer(this), target](const QString& text) {
        if (view)
            view->commitLink(text, target);
    };
    request.onRemove = [view = QPointer(this), target] {
        if (!view)
            return;
        view->removeLink(target);
        view->setFocus(Qt::OtherFocusReason);
    };
    request.onClose = [view = QPointer(this)] {
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    };
    services.presentLinkPopover(request);
}

void MarkdownTextView::commitLink(const QString& text, TextRange target)
{
    setFocus(Qt::OtherFocusReason);
    const QString url = normalizedURL(text);
    target = target.clamped(textStorage().length());
    if (url.isEmpty()) {
        if (!target.isEmpty())
            removeLink(target);
        return;
    }
    if (target.isEmpty()) {
        insertLinkedURL(url, target.location);
        return;
    }
    const std::vector<TextRange> ranges = formattableRanges(target);
    if (!ranges.empty()) {
        changeInline(ranges, [&url](TextStorage& storage, TextRange range) {
            storage.addAttribute(kLinkAttribute, AttributeValue(url), range);
        });
    }
    setSelection(TextSelection::caret(target.end()), SelectionReason::Edit);
}

// At a caret the address becomes the link's text; what is typed next is neither linked nor styled.
void MarkdownTextView::insertLinkedURL(const QString& url, int caret)
{
    const int length = textStorage().length();
    if (length == 0)
        return;
    const ParagraphEntry para = doc().para(std::clamp(caret, 0, length - 1));
    Attributes attributes;
    attributes.insert(kBlockAttribute, AttributeValue(para.info));
    attributes.insert(kLinkAttribute, AttributeValue(url));
    replaceWithCaret({ caret, 0 }, AttributedString(url, attributes), caret + int(url.size()));
}

void MarkdownTextView::removeLink(TextRange target)
{
    const std::vector<TextRange> ranges = formattableRanges(target);
    if (ranges.empty())
        return;
    changeInline(ranges, [](TextStorage& storage, TextRange range) {
        storage.removeAttribute(kLinkAttribute, range);
        storage.removeAttribute(kLinkTitleAttribute, range);
    });
}

} // namespace wendroft
