/*
 * Filters the window's events to run work on activation and deactivation and to turn a close into
 * a walk over the tabs. A close event is refused and starts prepareToClose; on approval the work
 * in flight is stopped, onClosing runs and the window is closed again, this time with the filter
 * letting the event through.
 */
#include "Workspace/WindowLifecycle.h"

#include "Workspace/CloseWalk.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabExporter.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WindowHost.h"

#include <QEvent>
#include <QMainWindow>
#include <QPointer>

namespace wendroft {

WindowLifecycle::WindowLifecycle(WindowHost& host, QMainWindow& window, Helpers helpers)
    : m_host(host)
    , m_window(window)
    , m_helpers(helpers)
{
    m_window.installEventFilter(this);
}

WindowLifecycle::~WindowLifecycle()
{
    m_window.removeEventFilter(this);
}

// Closing the window asks about its tabs first; the registry hears of it only once it goes.
bool WindowLifecycle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window && !m_closeAccepted) {
        switch (event->type()) {
        case QEvent::Close:
            event->ignore();
            shouldClose();
            return true;
        case QEvent::WindowActivate:
            didBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            didResignKey();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowLifecycle::didBecomeKey()
{
    m_helpers.outsideChanges.check(std::nullopt);
    for (const auto& tab : m_host.tabs())
        m_helpers.saver.scheduleDraft(*tab);
}

void WindowLifecycle::didResignKey()
{
    if (!TabSaver::autosaveIsOn())
        return;
    // Loops over a copy of the list, so it stays valid should a save change the host's tabs.
    for (const auto& tab : std::vector(m_host.tabs()))
        m_helpers.saver.save(*tab, nullptr);
}

// The window never closes through its close event: the walk closes it once every tab is settled.
void WindowLifecycle::shouldClose()
{
    // Further close requests are dropped while a walk runs. Its answer clears the flag, so a
    // refused close can be asked for again.
    if (m_closeInProgress)
        return;
    m_closeInProgress = true;
    // The answer may come after this object is gone; the QPointer is null then.
    m_helpers.closeWalk.prepareToClose([self = QPointer(this)](bool approved) {
        if (!self)
            return;
        self->m_closeInProgress = false;
        if (!approved)
            return;
        // Must be set before close() below, or the filter would refuse that event too and start
        // another walk.
        self->m_closeAccepted = true;
        self->willClose();
        if (self->onClosing)
            self->onClosing();
        self->m_window.close();
    });
}

void WindowLifecycle::willClose()
{
    m_helpers.exporter.cancelExport();
    m_helpers.saver.discardDrafts();
    for (const auto& tab : m_host.tabs()) {
        // Stopped so that no autosave starts for a tab of a window that is going away.
        tab->autosaveTimer.stop();
        tab->cancelLoad();
        tab->cancelPendingSave();
    }
    m_helpers.outsideChanges.stop();
}

} // namespace wendroft
