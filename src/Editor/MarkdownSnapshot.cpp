#include "Editor/MarkdownSnapshot.h"

namespace wendroft {

MarkdownSnapshot::MarkdownSnapshot(std::function<QString()> render)
    : m_render(std::move(render))
{ }

QString MarkdownSnapshot::value()
{
    const std::lock_guard lock(m_lock);
    if (m_render) {
        m_value = m_render();
        m_render = nullptr; // frees the copy of the text it held
    }
    return m_value;
}

} // namespace wendroft
