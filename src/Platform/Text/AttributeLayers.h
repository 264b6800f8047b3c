#pragma once

#include "Platform/Text/Attributes.h"

#include <QList>
#include <QString>

#include <array>
#include <vector>

namespace wendroft {

// Makes the maps of many runs share what they hold alike. The entries of a few keys (those a
// whole paragraph shares) go into a layer, shared with the last map of the very same entries; the
// rest, a run's look, into an array shared with a recent map of the same look. A document's
// hundreds of thousands of runs then hold a few arrays between them and one layer per paragraph.
class AttributeLayers
{
public:
    explicit AttributeLayers(QList<QString> layerKeys);

    // A map equal to map, sharing its parts where it can: its layer is previous's when that holds
    // the very same entries (a restyled run keeps the one it was imported with).
    Attributes shared(const Attributes& map, const Attributes& previous = {});
    // The entries of layer, kept in a layer shared with the last call's when the very same, and
    // of look, which holds none of the layer keys.
    Attributes joined(const Attributes& layer, const Attributes& look);
    // Lets go of every part held for sharing.
    void clear();

private:
    // The entries of a map of layer keys, or of the others.
    enum class Part { Layer, Look };

    bool isLayerKey(const QString* key) const;
    bool isPart(Part which, const QString* key) const
    {
        return isLayerKey(key) == (which == Part::Layer);
    }
    // Whether the entries of map in the part are identical to part's.
    bool partIs(const Attributes& map, Part which, const Attributes& part) const;
    Attributes part(const Attributes& map, Part which) const;
    // The entries of map that are not of layer keys, shared with a recent look of the very same
    // entries; hash is theirs, when the caller has it.
    const Attributes& lookLike(const Attributes& map);
    const Attributes& lookOf(const Attributes& map, std::size_t hash);
    class LayerMatch;

    static constexpr std::size_t kLooks = 64;
    QList<QString> m_layerKeys;
    mutable std::vector<const QString*> m_knownLayerKeys;
    Attributes m_layer;
    Attributes m_empty;
    std::array<Attributes, kLooks> m_looks;
    std::array<std::size_t, kLooks> m_lookHashes {};
    std::size_t m_nextLook = 0;
};

} // namespace wendroft
