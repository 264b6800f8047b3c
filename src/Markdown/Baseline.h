#pragma once

#include <QString>

#include <array>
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
    // A block's rendering as captured. One that is its source's own text is held as that text,
    // which the document keeps anyway; any other by its length and a 128-bit digest, which is all
    // an edited block is compared with it for (whether it renders as it did again), so that a
    // long document's renderings are not kept twice.
    // The first half of a rendering's BLAKE2b-256.
    using Digest = std::array<char, 16>;

    class Rendering
    {
    public:
        Rendering() = default;
        Rendering(const QString& rendering, const QString& source = {});

        bool isEmpty() const { return m_length == 0; }
        // Whether text is this rendering, code unit for code unit.
        bool matches(const QString& text) const;

        friend bool operator==(const Rendering&, const Rendering&) = default;

    private:
        QString m_source; // the rendering itself, when it is its source's text
        qsizetype m_length = 0;
        Digest m_digest {};
    };

    struct Block
    {
        Rendering canonical;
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
