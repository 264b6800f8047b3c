#include "Markdown/BaselineCapture.h"

#include "Markdown/MarkdownExporter.h"
#include "Support/Dispatch.h"
#include "Support/ProcessMemory.h"

#include <chrono>

namespace wendroft {

namespace {

// From this many characters on, a capture's temporaries take tens of megabytes.
constexpr int kLargeCapture = 1024 * 1024;

} // namespace

BaselineCapture::BaselineCapture(SerialQueue& queue, AttributedString text,
    std::function<void(const AttributedString&, const Baseline&)> then,
    std::function<void()> released)
{
    auto captured = std::make_shared<std::promise<std::shared_ptr<const Baseline>>>();
    m_baseline = captured->get_future().share();
    // The capture runs long: it takes runs of its own first, and hands the list it shared back to
    // the main thread to let go of, so that a key typed meanwhile edits the shown text in place.
    queue.async([captured, text = text.copyForAnotherThread(), then = std::move(then),
                    released = std::move(released)]() mutable {
        runOnMain([shared = text.takeOwnRuns()] {});
        auto baseline = std::make_shared<const Baseline>(MarkdownExporter().captureBaseline(text));
        if (then)
            then(text, *baseline);
        // The copy keeps the attributes of the text as it was loaded alive: gone before anyone
        // hears of the capture, so that restyling after it does not hold two sets of them.
        const bool large = text.length() >= kLargeCapture;
        text = AttributedString();
        // Its temporaries take tens of megabytes that the styling after it does not all take up
        // again: their pages go back to the system now.
        if (large)
            returnFreedPages();
        captured->set_value(std::move(baseline));
        if (released)
            released();
    });
}

const Baseline& BaselineCapture::baseline() const
{
    return *m_baseline.get();
}

bool BaselineCapture::isFinished() const
{
    return m_baseline.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace wendroft
