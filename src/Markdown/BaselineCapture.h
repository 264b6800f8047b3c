#pragma once

#include "Markdown/Baseline.h"
#include "Platform/Text/AttributedString.h"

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
    // Queues the capture over the given copy of the text.
    BaselineCapture(SerialQueue& queue, AttributedString text);

    const Baseline& baseline() const; // waits for the capture
    bool isFinished() const;

private:
    std::shared_future<std::shared_ptr<const Baseline>> m_baseline;
};

} // namespace wendroft
