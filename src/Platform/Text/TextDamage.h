#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QRectF>

namespace wendroft {

class TextView;

// What of one view's viewport is painted again when something drawn there changes: a rect of
// the container, a range of the text, or a selection (its caret when it is empty).
class TextDamage
{
    Q_DISABLE_COPY_MOVE(TextDamage)

public:
    explicit TextDamage(TextView& view);

    void containerRect(const QRectF& rect);
    // Only the part of range on screen.
    void range(TextRange range);
    void selection(const TextSelection& selection);

private:
    TextView& m_view;
};

} // namespace wendroft
