#pragma once

#include "Platform/Text/Attributes.h"

namespace wendroft {

class TextView;

// The attributes one view gives the text typed next: the look of the text at the caret, unless
// set otherwise since the caret last moved.
class TypingAttributes
{
    Q_DISABLE_COPY_MOVE(TypingAttributes)

public:
    explicit TypingAttributes(const TextView& view);

    const Attributes& attributes() const { return m_attributes; }
    void set(const Attributes& attributes) { m_attributes = attributes; }
    // Takes the look of the character before the caret again.
    void refresh();

private:
    const TextView& m_view;
    Attributes m_attributes;
};

} // namespace wendroft
