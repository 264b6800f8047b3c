#include "Platform/Text/AttributeLayers.h"

#include <QHashFunctions>

#include <utility>

namespace wendroft {

namespace {

// Identical values: the very same object, or equal other values. A run handed another
// paragraph's block or origin would be read as that paragraph's.
bool isIdentical(const AttributeSlot& a, const AttributeSlot& b)
{
    return a.key == b.key && a.value.isIdenticalTo(b.value);
}

// A hash that agrees with isIdentical: objects by their address, and fonts by the few fields
// looks tell apart by, which is cheaper than hashing their families.
std::size_t identityHash(const AttributeSlot& slot)
{
    const AttributeValue& value = slot.value;
    std::size_t hash = 0;
    if (value.isObject()) {
        hash = qHash(static_cast<const void*>(value.toObject().get()));
    } else if (value.isFont()) {
        const QFont font = value.toFont();
        hash = qHashMulti(0, font.pixelSize(), font.weight(), font.italic());
    } else {
        hash = value.hash();
    }
    return qHashMulti(hash, slot.key);
}

} // namespace

AttributeLayers::AttributeLayers(QList<QString> layerKeys)
    : m_layerKeys(std::move(layerKeys))
{ }

bool AttributeLayers::isLayerKey(const QString& key) const
{
    return m_layerKeys.contains(key);
}

bool AttributeLayers::partIs(const Attributes& map, bool layerPart, const Attributes& part) const
{
    auto theirs = part.cbegin();
    for (auto mine = map.cbegin(); mine != map.cend(); ++mine) {
        if (isLayerKey(mine.key()) != layerPart)
            continue;
        if (theirs == part.cend() || !isIdentical(mine.slot(), theirs.slot()))
            return false;
        ++theirs;
    }
    return theirs == part.cend();
}

Attributes AttributeLayers::part(const Attributes& map, bool layerPart) const
{
    Attributes part;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (isLayerKey(it.key()) == layerPart)
            part.appendInOrder(it.slot());
    }
    part.squeeze();
    return part;
}

Attributes AttributeLayers::shared(const Attributes& map, const Attributes& previous)
{
    bool hasLayerKeys = false;
    for (auto it = map.cbegin(); it != map.cend() && !hasLayerKeys; ++it)
        hasLayerKeys = isLayerKey(it.key());
    if (!hasLayerKeys)
        return lookLike(map);
    if (const Attributes kept = previous.layer(); partIs(map, true, kept))
        m_layer = kept;
    else if (!partIs(map, true, m_layer))
        m_layer = part(map, true).asLayer();
    return Attributes::layered(m_layer, lookOf(map));
}

Attributes AttributeLayers::joined(const Attributes& layer, const Attributes& look)
{
    if (!partIs(layer, true, m_layer))
        m_layer = layer.asLayer();
    return Attributes::layered(m_layer, lookLike(look));
}

const Attributes& AttributeLayers::lookLike(const Attributes& look)
{
    return lookOf(look);
}

const Attributes& AttributeLayers::lookOf(const Attributes& map)
{
    std::size_t hash = 0;
    bool isEmpty = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isLayerKey(it.key())) {
            hash = qHashMulti(hash, identityHash(it.slot()));
            isEmpty = false;
        }
    }
    if (isEmpty)
        return m_empty;
    for (std::size_t i = 0; i < kLooks; ++i) {
        if (m_lookHashes[i] == hash && partIs(map, false, m_looks[i]))
            return m_looks[i];
    }
    const std::size_t at = std::exchange(m_nextLook, (m_nextLook + 1) % kLooks);
    m_lookHashes[at] = hash;
    m_looks[at] = part(map, false);
    return m_looks[at];
}

void AttributeLayers::clear()
{
    m_layer.clear();
    m_looks.fill(Attributes());
    m_lookHashes.fill(0);
    m_nextLook = 0;
}

} // namespace wendroft
