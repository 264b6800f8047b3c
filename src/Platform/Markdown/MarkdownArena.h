#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

struct cmark_mem;

namespace wendroft {

// Memory for the trees parsed on one thread, handed out in order and given back all at once: a
// document parsed in it needs no freeing node by node. While an arena lives it is its thread's
// arena (an arena made while another is current leaves that one in place), and every allocation
// for a tree parsed in an arena — the parse's and those a node makes later, such as a literal's
// copy — comes from the current one. So a document parsed in an arena is used on that thread
// and dropped before the arena is, or reset. Small blocks freed during a parse are handed out
// again; large blocks (a long line's buffer) are the system's,
// so that growing one leaves no old copy behind; the arena frees those left at a reset.
class MarkdownArena
{
public:
    MarkdownArena();
    ~MarkdownArena();
    MarkdownArena(const MarkdownArena&) = delete;
    MarkdownArena& operator=(const MarkdownArena&) = delete;

    // Takes back all it handed out, keeping a little of its memory for the next parse. No
    // document parsed in it may still live.
    void reset();

    // The allocator a parser uses for a tree in this thread's arena.
    static cmark_mem* allocator();

private:
    struct Chunk
    {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    static void* allocate(std::size_t count, std::size_t size);
    static void* reallocate(void* block, std::size_t size);
    static void release(void* block);
    // A block of `size` bytes after its header, or nullptr when a large one cannot be had.
    std::byte* take(std::size_t size);
    // Where the arena keeps the large block whose header is given.
    std::vector<void*>::iterator largeEntry(void* header);
    void releaseLarge();
    // The rare ways of taking a block, kept out of the common one. A large block, from the
    // system on the arena's account.
    [[gnu::cold]] std::byte* takeLarge(std::size_t size);
    // Moves on to a chunk with room for `needed` bytes, making one when none is left.
    [[gnu::cold]] void nextChunk(std::size_t needed);

    std::vector<Chunk> m_chunks;
    std::size_t m_chunk = 0; // the chunk being handed out
    std::byte* m_cursor = nullptr; // in that chunk, the first byte not handed out
    std::byte* m_end = nullptr; // of that chunk
    std::byte* m_last = nullptr; // the block handed out last, which may grow where it stands
    std::vector<void*> m_large; // the headers of the large blocks not yet freed
    // By size, the small blocks freed during a parse (the parser's short-lived records), each
    // holding the next: handed out again before the chunk grows.
    std::array<std::byte*, 64> m_freed {};
    bool m_current = false;
};

} // namespace wendroft
