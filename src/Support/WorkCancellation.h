#pragma once

#include <atomic>

namespace wendroft {

// A cancellation token shared (std::shared_ptr) between whoever starts a background job and the
// job. The starter cancels and forgets it; the job checks it between steps and before delivering a
// result. Once cancelled it stays cancelled. Safe from any thread.
class WorkCancellation
{
public:
    WorkCancellation() = default;
    WorkCancellation(const WorkCancellation&) = delete;
    WorkCancellation& operator=(const WorkCancellation&) = delete;

    void cancel() noexcept { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled = false;
};

} // namespace wendroft
