#pragma once

#include <QColor>

namespace wendroft {

// The colours one view paints its ground, its selection and its caret in.
struct TextColors
{
    QColor background;
    QColor selection;
    QColor caret;
};

} // namespace wendroft
