#pragma once

#include <QObject>

#include <functional>

namespace wendroft {

class DocumentTab;
class WindowHost;

// Files whose reading is in doubt: an encoding guessed from the bytes, bytes nothing could read,
// or NUL characters. Autosave leaves them alone and the tab's banner says why, with a button whose
// answer lets saving go on for this reading of the file. Main thread only.
class ReadingNotice : public QObject
{
public:
    // accepted: the user agreed to the reading; the tab is to be saved.
    ReadingNotice(WindowHost& host, std::function<void(DocumentTab&)> accepted);
    ReadingNotice(const ReadingNotice&) = delete;
    ReadingNotice& operator=(const ReadingNotice&) = delete;

    // Whether autosave leaves the tab's file alone until the user agrees.
    static bool holdsAutosave(const DocumentTab& tab);
    void show(DocumentTab& tab);
    void hide(DocumentTab& tab);

private:
    WindowHost& m_host;
    std::function<void(DocumentTab&)> m_accepted;
};

} // namespace wendroft
