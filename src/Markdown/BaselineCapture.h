#pragma once

#include "Platform/Text/AttributedString.h"

#include <future>

namespace wendroft {

class SerialQueue;

// The baseline capture of one text, run on a background queue. Its writes into the text's
// origins are unlocked, so every export, line mapping and comparison of that text waits first.
// Copies share the one capture; any thread may wait.
class BaselineCapture
{
public:
    // Queues the capture over the given copy of the text.
    BaselineCapture(SerialQueue& queue, AttributedString text);

    void wait() const; // returns once the capture has written every origin
    bool isFinished() const;

private:
    std::shared_future<void> m_done;
};

} // namespace wendroft
