#include "Support/ProcessMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace wendroft {

void useOneHeapForAllThreads()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
    // Blocks of a megabyte or more (texts, their encodings, snapshots) go back to the system when
    // freed: left to itself the heap raises this bound to the largest block freed, and then keeps
    // the next ones between smaller blocks, where their pages stay resident after them.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // Freed memory at the heap's top is kept up to a few megabytes, not handed back at once: the
    // next document's import and styling reuse it instead of faulting every page in again, which
    // cost a wide table's open a quarter of its time. Past that bound the heap hands back what
    // lies beyond the same few megabytes, not all of it, or an open that frees its import's
    // temporaries would fault its styling's pages in afresh.
    constexpr int kKeptAtTop = 8 * 1024 * 1024;
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
    mallopt(M_TOP_PAD, kKeptAtTop);
#endif
}

void returnFreedPages()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace wendroft
