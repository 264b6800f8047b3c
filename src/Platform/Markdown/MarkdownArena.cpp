#include "Platform/Markdown/MarkdownArena.h"

#include <cmark-gfm.h>

#include <QtGlobal>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wendroft {

namespace {

// Each block is handed out after a header that tells its size (for growing it) and whether it
// came from the system, as blocks do when no arena is current.
struct alignas(16) Header
{
    std::size_t size = 0;
    bool system = false;
};
static_assert(sizeof(Header) == 16);

constexpr std::size_t kAlignment = alignof(Header);
// A parse of a piece of the largest size the importer hands over takes a few of these.
constexpr std::size_t kChunkSize = 256 * 1024;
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

void* systemBlock(std::size_t size)
{
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header)
        return nullptr;
    *header = { size, true };
    return header + 1;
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
    if (m_current)
        t_current = nullptr;
}

void MarkdownArena::reset()
{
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
    const std::size_t needed = sizeof(Header) + rounded(size);
    if (std::size_t(m_end - m_cursor) < needed)
        nextChunk(needed);
    auto* header = reinterpret_cast<Header*>(m_cursor);
    *header = { size, false };
    m_cursor += needed;
    m_last = reinterpret_cast<std::byte*>(header + 1);
    return m_last;
}

void* MarkdownArena::allocate(std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || bytes > kLargest)
        return nullptr;
    void* block = t_current ? t_current->take(bytes) : systemBlock(bytes);
    if (block)
        std::memset(block, 0, bytes);
    return block;
}

void* MarkdownArena::reallocate(void* block, std::size_t size)
{
    if (size > kLargest)
        return nullptr;
    if (!block)
        return t_current ? t_current->take(size) : systemBlock(size);
    Header* header = headerOf(block);
    if (header->system) {
        auto* moved = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
        if (!moved)
            return nullptr;
        moved->size = size;
        return moved + 1;
    }
    // A block of an arena lives only while that arena is this thread's.
    Q_ASSERT(t_current);
    MarkdownArena& arena = *t_current;
    auto* bytes = static_cast<std::byte*>(block);
    if (bytes == arena.m_last && std::size_t(arena.m_end - bytes) >= rounded(size)) {
        arena.m_cursor = bytes + rounded(size);
        header->size = size;
        return block;
    }
    std::byte* grown = arena.take(size);
    std::memcpy(grown, block, std::min(size, header->size));
    return grown;
}

void MarkdownArena::release(void* block)
{
    // A block of an arena goes back with all the others when the arena is reset.
    if (block && headerOf(block)->system)
        std::free(headerOf(block));
}

} // namespace wendroft
