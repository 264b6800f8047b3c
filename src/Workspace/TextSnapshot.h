#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace wendroft {

// The text of an editor handed to work on another thread. Read there, it copies the characters
// out at once and lets go of the editor's buffer, so that buffer is shared only for the moment of
// the copy: a keystroke meanwhile would otherwise copy the whole text on the main thread. Read on
// the main thread, it shares the buffer (nothing is edited while it runs). Copies of a snapshot
// share its text.
class TextSnapshot
{
public:
    explicit TextSnapshot(const QString& text);

    QString operator()() const;

private:
    struct State
    {
        std::mutex mutex;
        QString text;
        bool isPrivate = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace wendroft
