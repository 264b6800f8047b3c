/*
 * Closes tabs as a chain of questions: a close call becomes a list of weak pointers, the front tab
 * is put to the close walk, and an approval removes it and starts again with the rest. Tabs can go
 * away while a question is open, so each is looked up again before use.
 */
#include "Workspace/TabClosing.h"

#include "Workspace/CloseWalk.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabList.h"
#include "Workspace/WindowHost.h"

#include <QMainWindow>
#include <QPointer>

namespace wendroft {

TabClosing::TabClosing(WindowHost& host, Helpers helpers)
    : m_host(host)
    , m_helpers(helpers)
{ }

void TabClosing::close(DocumentTab& tab)
{
    if (m_helpers.tabs.size() == 1) {
        m_host.window()->close();
        return;
    }
    confirmAndRemove({ m_host.shared(tab) });
}

void TabClosing::close(const std::vector<std::shared_ptr<DocumentTab>>& list)
{
    confirmAndRemove({ list.begin(), list.end() });
}

// Works the list off in order; a refusal leaves that tab and every later one open.
void TabClosing::confirmAndRemove(std::vector<std::weak_ptr<DocumentTab>> remaining)
{
    while (!remaining.empty()) {
        const std::shared_ptr<DocumentTab> tab = remaining.front().lock();
        remaining.erase(remaining.begin());
        // A tab that went away during an earlier question is passed over without asking.
        if (!tab || !m_host.shared(*tab))
            continue;
        m_helpers.closeWalk.confirmClose(
            *tab, [self = QPointer(this), weak = std::weak_ptr(tab), remaining](bool approved) {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (!self || !tab || !approved)
                    return;
                self->remove(*tab);
                self->confirmAndRemove(remaining);
            });
        // One question at a time: the callback carries the rest of the list on.
        return;
    }
}

void TabClosing::remove(DocumentTab& tab)
{
    TabList& tabs = m_helpers.tabs;
    // This pointer keeps the tab alive after the list drops it.
    const std::shared_ptr<DocumentTab> removed = m_host.shared(tab);
    // Closing three of three tabs as a list removes two and keeps the last.
    if (tabs.size() <= 1 || !removed)
        return;
    removed->cancelLoad();
    removed->autosaveTimer.stop();
    removed->cancelPendingSave();
    removed->clearDraft();
    const bool currentChanged = tabs.remove(removed);
    m_helpers.outsideChanges.refreshWatchers();
    if (!currentChanged) {
        tabs.showIn(*m_helpers.container.tabStrip());
        return;
    }
    // The list has already made a neighbour current, and its pane replaces the removed one.
    m_helpers.container.show(m_host.current().editorVC());
    m_host.select(m_host.current(), Loading::InBackground);
}

} // namespace wendroft
