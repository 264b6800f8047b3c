#include "Markdown/BaselineCapture.h"

#include "Markdown/MarkdownExporter.h"
#include "Support/Dispatch.h"

#include <chrono>
#include <memory>

namespace wendroft {

BaselineCapture::BaselineCapture(SerialQueue& queue, AttributedString text)
{
    auto done = std::make_shared<std::promise<void>>();
    m_done = done->get_future().share();
    queue.async([done, text = std::move(text)] {
        MarkdownExporter().captureBaseline(text);
        done->set_value();
    });
}

void BaselineCapture::wait() const
{
    m_done.wait();
}

bool BaselineCapture::isFinished() const
{
    return m_done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace wendroft
