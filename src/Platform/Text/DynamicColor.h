#pragma once

#include "Platform/Text/AttributeValue.h"

#include <QColor>

#include <memory>
#include <optional>

namespace wendroft {

// A colour with one value for the light and one for the dark appearance, resolved each time it is
// drawn, so a switch of appearance needs no restyle. Under Increase Contrast a colour with a
// contrast fraction above 0 moves that fraction towards black (light) or white (dark).
// Immutable; compares by value. Safe to resolve on any thread.
class DynamicColor final : public AttributeObject
{
public:
    [[nodiscard]] static std::shared_ptr<const DynamicColor> make(
        const QColor& light, const QColor& dark, qreal contrast);
    DynamicColor(const QColor& light, const QColor& dark, qreal contrast);

    QColor light() const { return m_light; }
    QColor dark() const { return m_dark; }
    qreal contrast() const { return m_contrast; }

    QColor resolved(bool darkAppearance) const;
    // The same pair with both alphas replaced.
    [[nodiscard]] std::shared_ptr<const DynamicColor> withAlpha(qreal alpha) const;

    bool isEqual(const AttributeObject& other) const override;
    std::size_t hash() const override;

private:
    QColor m_light;
    QColor m_dark;
    qreal m_contrast;
};

using DynamicColorPtr = std::shared_ptr<const DynamicColor>;

// Increase Contrast is a setting of our own (the desktop has none). Read at every resolution.
void setIncreaseContrast(bool on);
bool increaseContrast();

// A colour attribute as drawn: a plain QColor, or a DynamicColor resolved for the appearance;
// nothing for any other value.
std::optional<QColor> resolveColor(const AttributeValue& value, bool darkAppearance);

} // namespace wendroft
