#pragma once

#include <QObject>

#include <functional>

class QMainWindow;

namespace wendroft {

class CloseWalk;
class OutsideChangeMonitor;
class TabExporter;
class TabSaver;
class WindowHost;

// What one document window does as it gains and loses the keys and when it is asked to close:
// outside changes are looked for and drafts scheduled on activation, tabs saved on deactivation
// while autosave is on, and a close request walks every tab first; only an approved walk closes
// the window, after its work in flight has stopped. Main thread only.
class WindowLifecycle : public QObject
{
    Q_DISABLE_COPY_MOVE(WindowLifecycle)

public:
    struct Helpers
    {
        TabSaver& saver;
        OutsideChangeMonitor& outsideChanges;
        CloseWalk& closeWalk;
        TabExporter& exporter;
    };

    // Watches window's events from now on.
    WindowLifecycle(WindowHost& host, QMainWindow& window, Helpers helpers);
    ~WindowLifecycle() override;

    // The walk approved closing; the window closes right after.
    std::function<void()> onClosing;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void didBecomeKey();
    void didResignKey();
    void shouldClose();
    void willClose();

    WindowHost& m_host;
    QMainWindow& m_window;
    Helpers m_helpers;
    bool m_closeInProgress = false;
    bool m_closeAccepted = false;
};

} // namespace wendroft
