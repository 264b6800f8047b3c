/*
 * Tells the attached layout manager, if there is one, about changes that affect wrapping, and
 * detaches from it on destruction.
 */
#include "Platform/Text/TextContainer.h"

#include "Platform/Text/LayoutManager.h"

namespace wendroft {

TextContainer::~TextContainer()
{
    if (m_layoutManager)
        m_layoutManager->setTextContainer(nullptr);
}

void TextContainer::setSize(QSizeF size)
{
    // Compared before m_size is overwritten; a new height alone is stored without a new layout.
    const bool widthChanged = size.width() != m_size.width();
    m_size = size;
    if (widthChanged && m_layoutManager)
        m_layoutManager->containerWidthChanged();
}

void TextContainer::setTablesMayOverflow(bool overflow)
{
    if (overflow == m_tablesMayOverflow)
        return;
    m_tablesMayOverflow = overflow;
    if (m_layoutManager)
        m_layoutManager->containerWidthChanged();
}

} // namespace wendroft
