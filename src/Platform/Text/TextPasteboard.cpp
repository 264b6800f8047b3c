/*
 * Moves text between a view's selection and the system clipboard. Outgoing text is built as rich
 * text, while insert takes in only the plain text. cut and paste leave a view that isn't editable
 * unchanged.
 */
#include "Platform/Text/TextPasteboard.h"

#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace wendroft {

TextPasteboard::TextPasteboard(TextView& view)
    : m_view(view)
{ }

QMimeData* TextPasteboard::mimeDataFromSelection() const
{
    return Pasteboard::makeRichTextMimeData(
        m_view.textStorage().text().attributedSubstring(m_view.selectedRange()), m_view.font());
}

bool TextPasteboard::canRead(const QMimeData& data)
{
    return data.hasText();
}

void TextPasteboard::insert(const QMimeData& data)
{
    const QString text = data.text();
    // Empty text makes no call, so a selection isn't replaced with nothing.
    if (!text.isEmpty())
        m_view.insertText(text);
}

void TextPasteboard::copy()
{
    if (m_view.selectedRange().isEmpty())
        return;
    // The clipboard takes ownership of the data.
    QApplication::clipboard()->setMimeData(m_view.createMimeDataFromSelection());
}

void TextPasteboard::cut()
{
    if (m_view.selectedRange().isEmpty() || !m_view.isEditable())
        return;
    m_view.copy();
    // Breaking before and after keeps the cut an undo step of its own, apart from typing on either
    // side.
    m_view.undoRecording().breakCoalescing();
    m_view.deleteBackward();
    m_view.undoRecording().breakCoalescing();
}

void TextPasteboard::paste()
{
    // Owned by the clipboard, so it is only read here.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!m_view.isEditable() || !data || !m_view.canInsertFromMimeData(*data)) {
        QApplication::beep();
        return;
    }
    m_view.undoRecording().breakCoalescing();
    insert(*data);
    m_view.undoRecording().breakCoalescing();
}

} // namespace wendroft
