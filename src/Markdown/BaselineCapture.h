#pragma once

#include "Markdown/Baseline.h"
#include "Platform/Text/AttributedString.h"

#include <functional>
#include <future>
#include <memory>

namespace wendroft {

class SerialQueue;

// The baseline capture of one text, run on a background queue. The baseline is handed over once,
// through the future every export, line mapping and comparison of that text waits on. Copies
// share the one capture; any thread may wait.
class BaselineCapture
{
public:
    // Queues the capture over the given copy of the text; then, when given, runs on the queue
    // with the baseline before anyone waiting gets it; released runs on the queue once the
    // baseline is handed over and the copy of the text is let go.
    BaselineCapture(SerialQueue& queue, AttributedString text,
        std::function<void(const AttributedString&, const Baseline&)> then = {},
        std::function<void()> released = {});

    const Baseline& baseline() const; // waits for the capture
    bool isFinished() const;

private:
    std::shared_future<std::shared_ptr<const Baseline>> m_baseline;
};

} // namespace wendroft
