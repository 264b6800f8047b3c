#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QRectF>

#include <optional>
#include <vector>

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

    // While held, the container rects asked for are kept instead of redrawn; release hands them
    // back and ends the hold.
    void hold() { m_held.emplace(); }
    std::vector<QRectF> release()
    {
        return std::exchange(m_held, std::nullopt).value_or(std::vector<QRectF>());
    }

private:
    TextView& m_view;
    std::optional<std::vector<QRectF>> m_held;
};

} // namespace wendroft
