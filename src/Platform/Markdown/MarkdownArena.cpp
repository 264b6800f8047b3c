#include "Platform/Markdown/MarkdownArena.h"

#include <cmark-gfm.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wendroft {

namespace {

// Where a block comes from: a chunk of the arena, the system because no arena was current, or the
// system on the arena's account because it is large.
enum class Source : std::size_t { Arena, System, Large };

// Each block is handed out after a header that tells its size (for growing it) and its source,
// as small as the system's own: a tree is mostly small nodes. The parser's records hold pointers
// and integers, which need no more than the header's alignment.
class Header
{
public:
    Header(std::size_t size, Source source)
        : m_bits(size << 2 | std::size_t(source))
    { }
    std::size_t size() const { return m_bits >> 2; }
    Source source() const { return Source(m_bits & 3); }
    void resize(std::size_t size) { *this = Header(size, source()); }

private:
    std::size_t m_bits;
};
static_assert(sizeof(Header) == 8);

constexpr std::size_t kAlignment = alignof(Header);
// A parse of a piece of the largest size the importer hands over takes a few of these.
constexpr std::size_t kChunkSize = 256 * 1024;
constexpr std::size_t kLargeBlock = kChunkSize / 4;
constexpr std::size_t kKeptChunks = 4;
// Far beyond any text the importer parses: a request past it fails as a system allocation would.
constexpr std::size_t kLargest = std::size_t(1) << 40;

thread_local MarkdownArena* t_current = nullptr;

std::size_t rounded(std::size_t size)
{
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

Header* headerOf(void* block)
{
    return static_cast<Header*>(block) - 1;
}

Header* systemBlock(std::size_t size, Source source)
{
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (header)
        *header = Header(size, source);
    return header;
}

void* contents(Header* header)
{
    return header ? header + 1 : nullptr;
}

} // namespace

MarkdownArena::MarkdownArena()
    : m_current(t_current == nullptr)
{
    if (m_current)
        t_current = this;
}

MarkdownArena::~MarkdownArena()
{
    releaseLarge();
    if (m_current)
        t_current = nullptr;
}

void MarkdownArena::releaseLarge()
{
    for (void* header : m_large)
        std::free(header);
    m_large.clear();
}

std::vector<void*>::iterator MarkdownArena::largeEntry(void* header)
{
    // Few large blocks live at once, and the one asked for is mostly the latest.
    const auto found = std::find(m_large.rbegin(), m_large.rend(), header);
    Q_ASSERT(found != m_large.rend());
    return std::prev(found.base());
}

void MarkdownArena::reset()
{
    releaseLarge();
    m_freed = {};
    // A few chunks serve the parses of a usual part again; those a long one took go back.
    m_chunks.resize(std::min(m_chunks.size(), kKeptChunks));
    m_chunk = 0;
    m_cursor = m_chunks.empty() ? nullptr : m_chunks.front().bytes.get();
    m_end = m_chunks.empty() ? nullptr : m_cursor + m_chunks.front().size;
    m_last = nullptr;
}

cmark_mem* MarkdownArena::allocator()
{
    static cmark_mem memory { &MarkdownArena::allocate, &MarkdownArena::reallocate,
        &MarkdownArena::release };
    return &memory;
}

void MarkdownArena::nextChunk(std::size_t needed)
{
    if (m_cursor)
        ++m_chunk;
    while (m_chunk < m_chunks.size() && m_chunks[m_chunk].size < needed)
        ++m_chunk;
    if (m_chunk == m_chunks.size()) {
        const std::size_t size = std::max(kChunkSize, needed);
        m_chunks.push_back({ std::make_unique_for_overwrite<std::byte[]>(size), size });
    }
    m_cursor = m_chunks[m_chunk].bytes.get();
    m_end = m_cursor + m_chunks[m_chunk].size;
}

std::byte* MarkdownArena::take(std::size_t size)
{
    const std::size_t sizeClass = rounded(size) / kAlignment;
    if (sizeClass < m_freed.size() && m_freed[sizeClass]) {
        std::byte* block = m_freed[sizeClass];
        std::memcpy(&m_freed[sizeClass], block, sizeof(std::byte*));
        headerOf(block)->resize(size);
        return block;
    }
    const std::size_t needed = sizeof(Header) + sizeClass * kAlignment;
    if (needed > kLargeBlock)
        return takeLarge(size);
    if (std::size_t(m_end - m_cursor) < needed)
        nextChunk(needed);
    auto* header = reinterpret_cast<Header*>(m_cursor);
    *header = Header(size, Source::Arena);
    m_cursor += needed;
    m_last = reinterpret_cast<std::byte*>(header + 1);
    return m_last;
}

std::byte* MarkdownArena::takeLarge(std::size_t size)
{
    Header* header = systemBlock(size, Source::Large);
    if (header)
        m_large.push_back(header);
    return static_cast<std::byte*>(contents(header));
}

void* MarkdownArena::allocate(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > kLargest)
        return nullptr;
    void* block = t_current ? t_current->take(bytes) : contents(systemBlock(bytes, Source::System));
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

void* MarkdownArena::reallocate(void* block, std::size_t size)
{
    if (size > kLargest)
        return nullptr;
    if (!block)
        return t_current ? t_current->take(size) : contents(systemBlock(size, Source::System));
    Header* header = headerOf(block);
    if (header->source() == Source::System) {
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
        if (moved)
            moved->resize(size);
        return contents(moved);
    }
    // A block of an arena lives only while that arena is this thread's.
    Q_ASSERT(t_current);
    MarkdownArena& arena = *t_current;
    if (header->source() == Source::Large) {
        const auto entry = arena.largeEntry(header);
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
        if (moved) {
            moved->resize(size);
            *entry = moved;
        }
        return contents(moved);
    }
    auto* bytes = static_cast<std::byte*>(block);
    if (bytes == arena.m_last && std::size_t(arena.m_end - bytes) >= rounded(size)
        && sizeof(Header) + rounded(size) <= kLargeBlock) {
        arena.m_cursor = bytes + rounded(size);
        header->resize(size);
        return block;
    }
    std::byte* grown = arena.take(size);
    if (grown) {
        std::memcpy(grown, block, std::min(size, header->size()));
        release(block);
    }
    return grown;
}

void MarkdownArena::release(void* block)
{
    if (!block)
        return;
    Header* header = headerOf(block);
    switch (header->source()) {
    case Source::Arena: {
        // Blocks of other sizes go back with all the others when the arena is reset.
        const std::size_t sizeClass = rounded(header->size()) / kAlignment;
        if (t_current && sizeClass < t_current->m_freed.size() && sizeClass > 0) {
            std::memcpy(block, &t_current->m_freed[sizeClass], sizeof(std::byte*));
            t_current->m_freed[sizeClass] = static_cast<std::byte*>(block);
        }
        break;
    }
    case Source::System:
        std::free(header);
        break;
    case Source::Large:
        Q_ASSERT(t_current);
        t_current->m_large.erase(t_current->largeEntry(header));
        std::free(header);
        break;
    }
}

} // namespace wendroft
