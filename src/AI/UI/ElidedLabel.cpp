/*
 * Keeps the full text apart from the shown one and cuts it anew on every resize or font change, so
 * a label that grows gets its words back.
 */
#include "AI/UI/ElidedLabel.h"

#include <QEvent>

#include <algorithm>

namespace wendroft {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text)
{
    if (text == m_fullText && !QLabel::text().isEmpty())
        return;
    m_fullText = text;
    // Whoever reads the label aloud reads all of it.
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return { 0, fontMetrics().height() };
}

QSize ElidedLabel::sizeHint() const
{
    // Measured on the full text, so a shortened label still asks for the room to show everything.
    return { fontMetrics().horizontalAdvance(m_fullText) + 1, fontMetrics().height() };
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void ElidedLabel::elide()
{
    // The qualified call changes only the shown text; m_fullText stays whole for the next cut.
    QLabel::setText(fontMetrics().elidedText(m_fullText, m_mode, std::max(0, width())));
}

} // namespace wendroft
