/*
 * Moves the selection to and from the clipboard: copying offers it as rich text, while pasting
 * inserts plain text through insertText, as typing does. Cut and paste break undo coalescing on
 * both sides, so that neither joins the typing around it.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace wendroft {

QMimeData* TextView::createMimeDataFromSelection() const
{
    return Pasteboard::makeRichTextMimeData(
        m_storage.text().attributedSubstring(m_selection.range()), font());
}

bool TextView::canInsertFromMimeData(const QMimeData& data) const
{
    return data.hasText();
}

void TextView::insertFromMimeData(const QMimeData& data)
{
    const QString text = data.text();
    if (!text.isEmpty())
        insertText(text);
}

void TextView::copy()
{
    if (m_selection.isEmpty())
        return;
    // The clipboard takes ownership of the data.
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut()
{
    if (m_selection.isEmpty() || !m_editable)
        return;
    // Must come before the deletion, which takes away the selection that copy reads.
    copy();
    breakUndoCoalescing();
    deleteBackward();
    breakUndoCoalescing();
}

void TextView::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!m_editable || !data || !canInsertFromMimeData(*data)) {
        QApplication::beep();
        return;
    }
    breakUndoCoalescing();
    insertFromMimeData(*data);
    breakUndoCoalescing();
}

} // namespace wendroft
