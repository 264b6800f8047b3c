#pragma once

#include "Support/CoalescedRun.h"
#include "Support/PacedDelay.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace wendroft {

class EditorViewController;
class OutlineViewController;
class SourceOutline;
class WindowHost;

// Lists the current document's headings in the outline panel while it shows, read in the
// background; one more run follows when asked again meanwhile. Headings that source mode follows
// edit by edit are handed over at once, only what changed since the panel last took them. The
// caret's heading is marked. Main thread only.
class OutlineRefresher : public QObject
{
public:
    static constexpr int kTypingPauseMs = 350;

    // shown: whether the outline is in sight.
    OutlineRefresher(WindowHost& host, OutlineViewController& outline, std::function<bool()> shown);
    OutlineRefresher(const OutlineRefresher&) = delete;
    OutlineRefresher& operator=(const OutlineRefresher&) = delete;

    void refresh();
    // The same after a pause in typing.
    void scheduleRefresh();
    // Marks the heading the caret is under.
    void selectionDidChange();

private:
    int caretLocation() const;
    void handOver(EditorViewController& pane, SourceOutline& headings);

    WindowHost& m_host;
    OutlineViewController& m_outline;
    std::function<bool()> m_shown;
    QTimer m_timer;
    CoalescedRun m_run;
    // Listing a long document's headings waits for a longer pause: at most a twentieth of a core.
    PacedDelay m_pacing { 20, 10'000 };
    // Whose followed headings the panel shows, as of which hand-over.
    QPointer<EditorViewController> m_handedOverPane;
    quint64 m_handedOverGeneration = 0;
};

} // namespace wendroft
