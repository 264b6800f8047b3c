/*
 * Passes typing, mouse and scroll events on to optional widgets, and works out where a range of
 * text lies in the viewport. Each handler lets the normal text handling run first, so the widgets
 * are told once text, selection and scroll position have changed. Without widgets the
 * notifications are skipped.
 */
#include "EditorView/MarkdownTextView.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

namespace wendroft {

void MarkdownTextView::setWidgets(std::unique_ptr<TextViewWidgets> widgets)
{
    m_widgets = std::move(widgets);
}

QRectF MarkdownTextView::viewRect(TextRange range)
{
    const int length = textStorage().length();
    if (length == 0)
        return {};
    const int location = std::clamp(range.location, 0, length - 1);
    // The length is cut at the end of the text: with 10 characters, { 8, 5 } becomes { 8, 2 }.
    // When nothing is left to measure, the insertion rect at the clamped location stands in.
    const int count = std::min(std::max(length - range.location, 0), range.length);
    QRectF rect = count > 0 ? layoutManager().boundingRect({ location, count })
                            : layoutManager().insertionRect(location);
    // An insertion rect can have next to no width, so the result is widened to stay a usable area.
    if (rect.width() < 1)
        rect.setWidth(2);
    return textGeometry().viewportRectFromContainer(rect);
}

// Every "/" typed at a caret is offered to the widgets, whichever way it came in (keys or an
// input method); one typed over a selection only replaces it.
void MarkdownTextView::insertText(const QString& text, std::optional<TextRange> replacementRange)
{
    const bool replacing = !replacementRange.value_or(selectedRange()).isEmpty();
    typeText(text, replacementRange);
    const TextRange caret = selectedRange();
    if (m_widgets && text == QStringLiteral("/") && !replacing && caret.isEmpty()
        && caret.location > 0 && textStorage().string().at(caret.location - 1) == u'/')
        m_widgets->slashTyped(caret.location - 1);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event)
{
    TextView::mouseMoveEvent(event);
    // Moves with a button held, such as a drag selection, are not reported.
    if (m_widgets && event->buttons() == Qt::NoButton)
        m_widgets->mouseMoved(event->position());
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent* event)
{
    TextView::mouseReleaseEvent(event);
    if (m_widgets && event->button() == Qt::LeftButton)
        m_widgets->mouseReleased();
}

void MarkdownTextView::scrollContentsBy(int dx, int dy)
{
    TextView::scrollContentsBy(dx, dy);
    if (m_widgets)
        m_widgets->scrolled();
}

} // namespace wendroft
