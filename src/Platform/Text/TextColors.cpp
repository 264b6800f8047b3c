/*
 * Takes a view's starting colours from its palette, makes the selection translucent, and repaints
 * the viewport when the ground changes.
 */
#include "Platform/Text/TextColors.h"

#include <QAbstractScrollArea>

namespace wendroft {

TextColors::TextColors(QAbstractScrollArea& view)
    : m_view(view)
    , m_background(view.palette().color(QPalette::Base))
    , m_selection(view.palette().color(QPalette::Highlight))
    , m_caret(view.palette().color(QPalette::Text))
{
    // Replaces the alpha the palette colour came with; a colour given to setSelection later keeps
    // its own.
    m_selection.setAlphaF(0.35f);
}

void TextColors::setBackground(const QColor& color)
{
    m_background = color;
    m_view.viewport()->update();
}

} // namespace wendroft
