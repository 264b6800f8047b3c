#pragma once

#include "Platform/Text/TextAttachment.h"

namespace wendroft {

// The attachment of a thematic break: one character, no values of its own.
class DividerAttachment final : public TextAttachment
{
};

} // namespace wendroft
