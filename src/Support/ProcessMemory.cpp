#include "Support/ProcessMemory.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace wendroft {

void useOneHeapForAllThreads()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

void returnFreedPages()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace wendroft
