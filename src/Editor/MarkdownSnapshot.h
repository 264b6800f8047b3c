#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace wendroft {

// The Markdown of one revision, rendered at most once: the first reader renders under the lock,
// every other reader (on any thread) waits for it and gets the same text.
class MarkdownSnapshot
{
public:
    explicit MarkdownSnapshot(std::function<QString()> render);
    MarkdownSnapshot(const MarkdownSnapshot&) = delete;
    MarkdownSnapshot& operator=(const MarkdownSnapshot&) = delete;

    QString value();

private:
    std::mutex m_lock;
    std::function<QString()> m_render; // dropped once it has run
    QString m_value;
};

} // namespace wendroft
