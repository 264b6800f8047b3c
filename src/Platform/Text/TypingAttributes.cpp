#include "Platform/Text/TypingAttributes.h"

#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

namespace wendroft {

TypingAttributes::TypingAttributes(const TextView& view)
    : m_view(view)
{ }

// Typing continues the look of the character before the caret; at a paragraph's start, of the
// character at it.
void TypingAttributes::refresh()
{
    const AttributedString& text = m_view.textStorage().text();
    if (text.isEmpty())
        return;
    const int at = m_view.selectedRange().location;
    const TextRange content = CaretNavigator::paragraphContent(text, at);
    const int source = at > content.location ? at - 1 : std::min(at, text.length() - 1);
    m_attributes = text.attributes(source);
    m_attributes.remove(kAttachmentAttribute);
}

} // namespace wendroft
