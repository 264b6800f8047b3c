#pragma once

#include <QString>

#include <memory>
#include <unordered_map>

namespace wendroft {

class BlockOrigin;

// The exporter's own rendering of each imported block and the block's length in the text, as a
// baseline capture found them. Origins are matched by identity and kept alive by the baseline.
// A value: once a capture has made it, it is only read, from any number of threads.
class Baseline
{
public:
    struct Block
    {
        QString canonical;
        int rangeLength = 0;

        friend bool operator==(const Block&, const Block&) = default;
    };

    // The origin's block; none when no capture reached the origin.
    const Block* find(const BlockOrigin* origin) const;
    // Adds the origin's block unless the origin has one: the first capture of an origin wins.
    void insert(std::shared_ptr<const BlockOrigin> origin, Block block);

private:
    struct Entry
    {
        std::shared_ptr<const BlockOrigin> origin;
        Block block;
    };
    std::unordered_map<const BlockOrigin*, Entry> m_entries;
};

} // namespace wendroft
