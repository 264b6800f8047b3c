/*
 * Picks the light or dark half of a colour pair when asked and, with the process-wide contrast
 * flag on, blends it towards black or white. resolveColor() is the way in for attribute values
 * that may hold either a plain colour or a pair. The pairs never change after construction, and
 * the flag is atomic, so resolving needs no lock.
 */
#include "Platform/Text/DynamicColor.h"

#include <QHashFunctions>

#include <atomic>

namespace wendroft {

namespace {

std::atomic<bool> g_increaseContrast { false };

QColor blended(const QColor& colour, const QColor& target, qreal fraction)
{
    // A fraction of 0.25 takes a channel of 0.2 with a target of 1 to 0.4. Alpha is left out of
    // the blend and stays the colour's own.
    const auto mix = [fraction](qreal a, qreal b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(float(mix(colour.redF(), target.redF())),
        float(mix(colour.greenF(), target.greenF())), float(mix(colour.blueF(), target.blueF())),
        colour.alphaF());
}

} // namespace

std::shared_ptr<const DynamicColor> DynamicColor::make(
    const QColor& light, const QColor& dark, qreal contrast)
{
    return std::make_shared<const DynamicColor>(light, dark, contrast);
}

DynamicColor::DynamicColor(const QColor& light, const QColor& dark, qreal contrast)
    : m_light(light)
    , m_dark(dark)
    , m_contrast(contrast)
{ }

QColor DynamicColor::resolved(bool darkAppearance) const
{
    const QColor& chosen = darkAppearance ? m_dark : m_light;
    if (m_contrast <= 0 || !increaseContrast())
        return chosen;
    return blended(chosen, darkAppearance ? QColor(Qt::white) : QColor(Qt::black), m_contrast);
}

std::shared_ptr<const DynamicColor> DynamicColor::withAlpha(qreal alpha) const
{
    QColor light = m_light;
    QColor dark = m_dark;
    light.setAlphaF(float(alpha));
    dark.setAlphaF(float(alpha));
    return make(light, dark, m_contrast);
}

bool DynamicColor::isEqual(const AttributeObject& other) const
{
    // A value of another class gives null here and so compares unequal.
    const auto* o = dynamic_cast<const DynamicColor*>(&other);
    return o && o->m_light == m_light && o->m_dark == m_dark && o->m_contrast == m_contrast;
}

std::size_t DynamicColor::hash() const
{
    // Channels are reduced to 8 bits, so colours that differ by less may share a hash; isEqual()
    // still tells them apart.
    return qHashMulti(0, m_light.rgba64().toArgb32(), m_dark.rgba64().toArgb32(), m_contrast);
}

void setIncreaseContrast(bool on)
{
    // Relaxed order is enough, since no other data is published along with the flag.
    g_increaseContrast.store(on, std::memory_order_relaxed);
}

bool increaseContrast()
{
    return g_increaseContrast.load(std::memory_order_relaxed);
}

std::optional<QColor> resolveColor(const AttributeValue& value, bool darkAppearance)
{
    if (value.isColor())
        return value.toColor();
    if (const auto dynamic = value.as<DynamicColor>())
        return dynamic->resolved(darkAppearance);
    return std::nullopt;
}

} // namespace wendroft
