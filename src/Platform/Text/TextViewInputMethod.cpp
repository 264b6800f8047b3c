#include "Platform/Text/TextView.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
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
    m_layoutManager.setPreedit(markedRange().location, m_preedit);
    restartCaretBlink();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::unmarkText()
{
    if (!hasMarkedText())
        return;
    m_preedit = {};
    m_layoutManager.clearPreedit();
    restartCaretBlink();
}

// Most input methods commit their composition when asked, through inputMethodEvent. Others
// keep it, and would type it at the next key wherever the caret has gone: the view commits what
// it shows itself and has the input method drop its copy.
void TextView::finishComposition()
{
    if (!hasMarkedText())
        return;
    const QString shown = m_preedit.text;
    QGuiApplication::inputMethod()->commit();
    m_finishedComposition = shown;
    if (!hasMarkedText())
        return;
    insertText(shown);
    unmarkText();
    QGuiApplication::inputMethod()->reset();
}

// The commit goes through insertText while the preedit still counts as marked text, so a
// subclass sees the composition it ends; only then is the new preedit taken.
void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    // An input method that ignored being reset commits the finished composition again with its
    // first event after it; the text has it already.
    QString commit = event->commitString();
    if (std::exchange(m_finishedComposition, std::nullopt) == commit && !hasMarkedText()
        && event->replacementLength() == 0)
        commit.clear();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        std::optional<TextRange> replacement;
        if (m_selection.isEmpty()
            && (event->replacementLength() > 0 || event->replacementStart() != 0))
            replacement = TextRange { m_selection.head + int(event->replacementStart()),
                int(event->replacementLength()) };
        insertText(commit, replacement);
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
    case Qt::ImCursorRectangle:
        return caretRect().translated(viewportOffset); // at least one pixel wide: none otherwise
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

} // namespace wendroft
