#include "Platform/Text/TextView.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTextCharFormat>

namespace wendroft {

namespace {

QFont fontOf(const Attributes& attributes, const QFont& fallback)
{
    const auto value = attributes.value(kFontAttribute);
    return value.isFont() ? value.toFont() : fallback;
}

} // namespace

TextRange TextView::markedRange() const
{
    return { m_selection.range().location, int(m_preedit.text.size()) };
}

void TextView::setMarkedText(const Preedit& preedit, std::optional<TextRange>)
{
    m_preedit = preedit;
    viewport()->update();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    m_preedit = {};
    viewport()->update();
}

// The commit goes through insertText while the preedit still counts as marked text, so a
// subclass sees the composition it ends; only then is the new preedit taken.
void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        std::optional<TextRange> replacement;
        if (m_selection.isEmpty()
            && (event->replacementLength() > 0 || event->replacementStart() != 0))
            replacement = TextRange { m_selection.head + int(event->replacementStart()),
                int(event->replacementLength()) };
        insertText(event->commitString(), replacement);
    }
    Preedit preedit;
    preedit.text = event->preeditString();
    preedit.cursor = int(preedit.text.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preedit.cursor = attribute.length > 0 ? attribute.start : -1;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format
                = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            preedit.segments.push_back({ { attribute.start, attribute.length },
                format.background().style() != Qt::NoBrush });
        }
    }
    if (preedit.text.isEmpty())
        unmarkText();
    else
        setMarkedText(preedit, std::nullopt);
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const AttributedString& text = m_storage.text();
    const TextRange paragraph = CaretNavigator::paragraphContent(text, m_selection.head);
    const QPointF viewportOffset = viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
        QRectF rect = caretRect();
        if (hasMarkedText() && m_preedit.cursor > 0) {
            const QFontMetricsF metrics(fontOf(m_typingAttributes, font()));
            rect.translate(metrics.horizontalAdvance(m_preedit.text.left(m_preedit.cursor)), 0);
        }
        rect.setWidth(std::max<qreal>(1, rect.width())); // a zero-width rect counts as none
        return rect.translated(viewportOffset);
    }
    case Qt::ImAnchorRectangle: {
        QRectF rect = viewportRectFromContainer(
            caretContainerRect(m_selection.anchor, SelectionAffinity::Downstream));
        rect.setWidth(std::max<qreal>(1, rect.width()));
        return rect.translated(viewportOffset);
    }
    case Qt::ImFont:
        return fontOf(m_typingAttributes, font());
    case Qt::ImCursorPosition:
        return m_selection.head - paragraph.location;
    case Qt::ImAnchorPosition:
        return std::clamp(m_selection.anchor, paragraph.location, paragraph.end())
            - paragraph.location;
    case Qt::ImAbsolutePosition:
        return m_selection.head;
    case Qt::ImSurroundingText:
        return text.string().mid(paragraph.location, paragraph.length);
    case Qt::ImTextBeforeCursor:
        return text.string().mid(paragraph.location, m_selection.head - paragraph.location);
    case Qt::ImTextAfterCursor:
        return text.string().mid(m_selection.head, paragraph.end() - m_selection.head);
    case Qt::ImCurrentSelection: {
        const TextRange range = m_selection.range();
        return text.string().mid(range.location, range.length);
    }
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The composition is drawn over the text at the caret, on the view's background, underlined;
// the text after the caret is covered while it lasts.
void TextView::paintPreedit(QPainter& painter)
{
    if (!hasMarkedText())
        return;
    const QFont font = fontOf(m_typingAttributes, this->font());
    const QFontMetricsF metrics(font);
    const QRectF caret = viewportRectFromContainer(
        caretContainerRect(m_selection.range().location, m_selection.affinity));
    const qreal width = metrics.horizontalAdvance(m_preedit.text);
    const qreal baseline = caret.bottom() - metrics.descent();
    painter.save();
    painter.fillRect(
        QRectF(caret.left(), caret.top(), width + 2, caret.height()), m_backgroundColor);
    painter.setFont(font);
    painter.setPen(m_caretColor);
    painter.drawText(QPointF(caret.left(), baseline), m_preedit.text);
    const qreal underline = baseline + std::max<qreal>(1, metrics.underlinePos());
    for (const auto& [range, selected] : m_preedit.segments) {
        const qreal x0
            = caret.left() + metrics.horizontalAdvance(m_preedit.text.left(range.location));
        const qreal x1 = caret.left() + metrics.horizontalAdvance(m_preedit.text.left(range.end()));
        painter.fillRect(QRectF(x0, underline, x1 - x0, selected ? 2 : 1), m_caretColor);
    }
    if (m_preedit.segments.empty())
        painter.fillRect(QRectF(caret.left(), underline, width, 1), m_caretColor);
    if (m_preedit.cursor >= 0 && hasFocus()) {
        const qreal x
            = caret.left() + metrics.horizontalAdvance(m_preedit.text.left(m_preedit.cursor));
        painter.fillRect(QRectF(std::round(x), caret.top(), 2, caret.height()), m_caretColor);
    }
    painter.restore();
}

} // namespace wendroft
