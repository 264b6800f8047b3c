/*
 * Draws ids from one atomic counter; relaxed order suffices because only distinctness matters.
 */
#include "BlockModel/BlockID.h"

#include <atomic>

namespace wendroft::BlockID {

namespace {
std::atomic<int> counter { 0 };
} // namespace

int next()
{
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace wendroft::BlockID
