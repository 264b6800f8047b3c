#include "Platform/Text/AttributeLayers.h"

#include <utility>

namespace wendroft {

namespace {

// Equal entries whose objects are the very ones: a run handed another paragraph's block or
// origin would be read as that paragraph's.
bool hasIdenticalEntries(const Attributes& a, const Attributes& b)
{
    if (a.size() != b.size())
        return false;
    for (auto mine = a.cbegin(), theirs = b.cbegin(); mine != a.cend(); ++mine, ++theirs) {
        if (mine.slot().key != theirs.slot().key || !mine.value().isIdenticalTo(theirs.value()))
            return false;
    }
    return true;
}

} // namespace

AttributeLayers::AttributeLayers(QList<QString> layerKeys)
    : m_layerKeys(std::move(layerKeys))
{ }

bool AttributeLayers::isLayerKey(const QString& key) const
{
    return m_layerKeys.contains(key);
}

Attributes AttributeLayers::shared(const Attributes& map, const Attributes& previous)
{
    qsizetype inLayer = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        inLayer += isLayerKey(it.key()) ? 1 : 0;
    if (inLayer == 0)
        return lookLike(map);
    Attributes layer;
    Attributes look;
    layer.reserve(inLayer);
    look.reserve(map.size() - inLayer);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        (isLayerKey(it.key()) ? layer : look).insert(it.key(), it.value());
    if (const Attributes kept = previous.layer(); hasIdenticalEntries(layer, kept))
        m_layer = kept;
    return joined(layer, look);
}

Attributes AttributeLayers::joined(const Attributes& layer, const Attributes& look)
{
    if (!hasIdenticalEntries(layer, m_layer))
        m_layer = layer.asLayer();
    return Attributes::layered(m_layer, lookLike(look));
}

const Attributes& AttributeLayers::lookLike(const Attributes& look)
{
    if (look.isEmpty())
        return look;
    for (const Attributes& known : m_looks) {
        if (hasIdenticalEntries(known, look))
            return known;
    }
    Attributes& slot = m_looks[m_nextLook];
    m_nextLook = (m_nextLook + 1) % kLooks;
    slot = look;
    slot.squeeze();
    return slot;
}

void AttributeLayers::clear()
{
    m_layer.clear();
    m_looks.fill(Attributes());
    m_nextLook = 0;
}

} // namespace wendroft
