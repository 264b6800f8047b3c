#include "Platform/Text/TextView.h"

#include "Platform/Text/Pasteboard.h"
#include "Platform/Text/RtfWriter.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QMimeData>

namespace wendroft {

namespace {

// The look of a run that RTF can carry: font, weight, slant, lines and baseline offset.
RtfRun rtfRun(const QString& text, const Attributes& attributes, const QFont& fallback)
{
    const AttributeValue fontValue = attributes.value(kFontAttribute);
    const QFont font = fontValue.isFont() ? fontValue.toFont() : fallback;
    RtfRun run;
    run.text = text;
    run.fontFamily = QFontInfo(font).family();
    run.pointSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    run.bold = font.bold();
    run.italic = font.italic();
    run.underline = attributes.value(kUnderlineStyleAttribute).toInteger() != 0;
    run.strikethrough = attributes.value(kStrikethroughStyleAttribute).toInteger() != 0;
    run.baselineOffset = attributes.value(kBaselineOffsetAttribute).toDouble();
    return run;
}

} // namespace

QMimeData* TextView::createMimeDataFromSelection() const
{
    const TextRange range = m_selection.range();
    const AttributedString selected = m_storage.text().attributedSubstring(range);
    std::vector<RtfRun> runs;
    selected.enumerateAttributes(
        { 0, selected.length() }, [&](const Attributes& attributes, TextRange run, bool&) {
            runs.push_back(
                rtfRun(selected.string().mid(run.location, run.length), attributes, font()));
        });
    return Pasteboard::makeTextMimeData(selected.string(), writeRtf(runs));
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
    QApplication::clipboard()->setMimeData(createMimeDataFromSelection());
}

void TextView::cut()
{
    if (m_selection.isEmpty() || !m_editable)
        return;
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
