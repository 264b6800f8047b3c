/*
 * Hands marked text, input method events and queries to m_composition, and restarts the caret
 * blink when marked text is shown or cleared. Showing it also tells the platform to read the caret
 * rectangle again. Queries left unanswered go to the scroll area.
 */
#include "Platform/Text/TextView.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

namespace wendroft {

void TextView::setMarkedText(const Preedit& preedit, std::optional<TextRange>)
{
    m_composition.show(preedit);
    m_caretBlink.restart();
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::unmarkText()
{
    if (m_composition.clear())
        m_caretBlink.restart();
}

void TextView::finishComposition()
{
    m_composition.finish();
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    m_composition.handleEvent(*event);
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (const std::optional<QVariant> answer = m_composition.query(query))
        return *answer;
    return QAbstractScrollArea::inputMethodQuery(query);
}

} // namespace wendroft
