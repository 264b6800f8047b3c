#pragma once

#include "Platform/Text/Attributes.h"

namespace wendroft {

// One run of an attributed text: a length in UTF-16 units and its attributes. Runs made from one
// map share it until one of them is written.
struct AttributeRun
{
    int length = 0;
    Attributes attributes;
};

} // namespace wendroft

// Runs move by memmove when a list of them opens or closes a gap.
Q_DECLARE_TYPEINFO(wendroft::AttributeRun, Q_RELOCATABLE_TYPE);
