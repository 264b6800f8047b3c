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

} // namespace

AttributeLayers::AttributeLayers(QList<QString> layerKeys)
    : m_layerKeys(std::move(layerKeys))
{ }

bool AttributeLayers::isLayerKey(const QString* key) const
{
    // Every map names a key by one shared copy of it: once seen, a layer key is told by address.
    for (const QString* known : m_knownLayerKeys) {
        if (known == key)
            return true;
    }
    if (qsizetype(m_knownLayerKeys.size()) == m_layerKeys.size() || !m_layerKeys.contains(*key))
        return false;
    m_knownLayerKeys.push_back(key);
    return true;
}

bool AttributeLayers::partIs(const Attributes& map, Part which, const Attributes& part) const
{
    auto theirs = part.cbegin();
    for (auto mine = map.cbegin(); mine != map.cend(); ++mine) {
        if (!isPart(which, mine.slot().key))
            continue;
        if (theirs == part.cend() || !isIdentical(mine.slot(), theirs.slot()))
            return false;
        ++theirs;
    }
    return theirs == part.cend();
}

Attributes AttributeLayers::part(const Attributes& map, Part which) const
{
    Attributes part;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (isPart(which, it.slot().key))
            part.appendInOrder(it.slot());
    }
    part.squeeze();
    return part;
}

// Follows a walk over a map's layer entries, telling whether they are those of one layer.
class AttributeLayers::LayerMatch
{
public:
    explicit LayerMatch(const Attributes& layer)
        : m_at(layer.cbegin())
        , m_end(layer.cend())
    { }
    void take(const AttributeSlot& slot)
    {
        m_matches = m_matches && m_at != m_end && isIdentical(slot, m_at.slot());
        if (m_matches)
            ++m_at;
    }
    bool matches() const { return m_matches && m_at == m_end; }

private:
    Attributes::const_iterator m_at;
    Attributes::const_iterator m_end;
    bool m_matches = true;
};

Attributes AttributeLayers::shared(const Attributes& map, const Attributes& previous)
{
    // One walk tells whether the layer entries are the run's old layer or the last one made, and
    // hashes the look.
    const Attributes kept = previous.layer();
    LayerMatch isKept(kept);
    LayerMatch isLast(m_layer);
    std::size_t hash = 0;
    bool hasLook = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const AttributeSlot& slot = it.slot();
        if (isLayerKey(slot.key)) {
            isKept.take(slot);
            isLast.take(slot);
        } else {
            hash = qHashMulti(hash, slot.key, slot.value.identityHash());
            hasLook = true;
        }
    }
    if (isKept.matches())
        m_layer = kept;
    else if (!isLast.matches())
        m_layer = part(map, Part::Layer).asLayer();
    return Attributes::layered(m_layer, hasLook ? lookOf(map, hash) : m_empty);
}

Attributes AttributeLayers::joined(const Attributes& layer, const Attributes& look)
{
    if (!partIs(layer, Part::Layer, m_layer))
        m_layer = layer.asLayer();
    return Attributes::layered(m_layer, lookLike(look));
}

const Attributes& AttributeLayers::lookLike(const Attributes& map)
{
    std::size_t hash = 0;
    bool hasLook = false;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isLayerKey(it.slot().key)) {
            hash = qHashMulti(hash, it.slot().key, it.value().identityHash());
            hasLook = true;
        }
    }
    return hasLook ? lookOf(map, hash) : m_empty;
}

const Attributes& AttributeLayers::lookOf(const Attributes& map, std::size_t hash)
{
    for (std::size_t i = 0; i < kLooks; ++i) {
        if (m_lookHashes[i] == hash && partIs(map, Part::Look, m_looks[i]))
            return m_looks[i];
    }
    const std::size_t at = std::exchange(m_nextLook, (m_nextLook + 1) % kLooks);
    m_lookHashes[at] = hash;
    m_looks[at] = part(map, Part::Look);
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
