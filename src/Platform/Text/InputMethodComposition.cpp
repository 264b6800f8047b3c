#include "Platform/Text/InputMethodComposition.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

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

InputMethodComposition::InputMethodComposition(TextView& view)
    : m_view(view)
{ }

TextRange InputMethodComposition::range() const
{
    return { m_view.selection().range().location, int(m_preedit.text.size()) };
}

void InputMethodComposition::show(const Preedit& preedit)
{
    m_preedit = preedit;
    m_view.layoutManager().setPreedit(range().location, m_preedit);
}

bool InputMethodComposition::clear()
{
    if (!isActive())
        return false;
    m_preedit = {};
    m_view.layoutManager().clearPreedit();
    return true;
}

// Most input methods commit their composition when asked, through inputMethodEvent. Others
// keep it, and would type it at the next key wherever the caret has gone: the view commits what
// it shows itself and has the input method drop its copy.
void InputMethodComposition::finish()
{
    if (!isActive())
        return;
    const QString shown = m_preedit.text;
    QGuiApplication::inputMethod()->commit();
    m_finishedComposition = shown;
    if (!isActive())
        return;
    m_view.insertText(shown);
    m_view.unmarkText();
    QGuiApplication::inputMethod()->reset();
}

// The commit goes through insertText while the preedit still counts as marked text, so a
// subclass sees the composition it ends; only then is the new preedit taken.
void InputMethodComposition::handleEvent(QInputMethodEvent& event)
{
    if (!m_view.isEditable()) {
        event.ignore();
        return;
    }
    // An input method that ignored being reset commits the finished composition again with its
    // first event after it; the text has it already.
    QString commit = event.commitString();
    if (std::exchange(m_finishedComposition, std::nullopt) == commit && !isActive()
        && event.replacementLength() == 0)
        commit.clear();
    if (!commit.isEmpty() || event.replacementLength() > 0) {
        const TextSelection selection = m_view.selection();
        std::optional<TextRange> replacement;
        if (selection.isEmpty() && (event.replacementLength() > 0 || event.replacementStart() != 0))
            replacement = TextRange { selection.head + int(event.replacementStart()),
                int(event.replacementLength()) };
        m_view.insertText(commit, replacement);
    }
    Preedit preedit;
    preedit.text = event.preeditString();
    preedit.cursor = int(preedit.text.size());
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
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
        m_view.unmarkText();
    else
        m_view.setMarkedText(preedit, std::nullopt);
    event.accept();
}

std::optional<QVariant> InputMethodComposition::query(Qt::InputMethodQuery query) const
{
    const AttributedString& text = m_view.textStorage().text();
    const TextSelection selection = m_view.selection();
    const TextRange paragraph = CaretNavigator::paragraphContent(text, selection.head);
    const QPointF viewportOffset = m_view.viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return m_view.isEditable();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImCursorRectangle:
        return m_view.textGeometry().caretRect().translated(
            viewportOffset); // at least one pixel wide
    case Qt::ImAnchorRectangle: {
        QRectF rect
            = m_view.textGeometry().viewportRectFromContainer(m_view.layoutManager().insertionRect(
                selection.anchor, LayoutManager::Affinity::Downstream));
        rect.setWidth(std::max<qreal>(1, rect.width()));
        return rect.translated(viewportOffset);
    }
    case Qt::ImFont:
        return fontOf(m_view.typing().attributes(), m_view.font());
    case Qt::ImCursorPosition:
        return selection.head - paragraph.location;
    case Qt::ImAnchorPosition:
        return std::clamp(selection.anchor, paragraph.location, paragraph.end())
            - paragraph.location;
    case Qt::ImAbsolutePosition:
        return selection.head;
    case Qt::ImSurroundingText:
        return text.substring(paragraph);
    case Qt::ImTextBeforeCursor:
        return text.substring({ paragraph.location, selection.head - paragraph.location });
    case Qt::ImTextAfterCursor:
        return text.substring({ selection.head, paragraph.end() - selection.head });
    case Qt::ImCurrentSelection: {
        return text.substring(selection.range());
    }
    default:
        return std::nullopt;
    }
}

} // namespace wendroft
