// Choosing and moving tabs and their titles in the window; closing them is TabClosing's.

#include "Navigation/SidebarViewController.h"
#include "Platform/Text/TextView.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabStripView.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QFileInfo>
#include <QMainWindow>

namespace wendroft {
QString WorkspaceWindowController::documentTitle(DocumentTab& tab)
{
    // The tab's own file wins over the file it was recovered from. completeBaseName() cuts just
    // the last suffix, so "notes.tar.md" is titled "notes.tar".
    if (const std::optional<QString> url = tab.fileURL() ? tab.fileURL() : tab.recoveredFrom)
        return QFileInfo(*url).completeBaseName();
    return TabList::proposedName(tab.editorVC().outlineSnapshot()());
}

void WorkspaceWindowController::refreshTabStrip()
{
    m_tabList.showIn(*m_container->tabStrip());
}

// Switches to the tab if it is not current, then loads it and brings the window in line. The order
// matters: the old tab is saved while still current, and its view is discarded only after the
// container has been given the new one.
void WorkspaceWindowController::select(DocumentTab& tab, bool synchronously)
{
    // Holding a shared pointer keeps the tab alive to the end of the method, even if the load
    // below makes the window drop it.
    const std::shared_ptr<DocumentTab> chosen = shared(tab);
    if (!chosen)
        return;
    if (chosen != m_tabList.currentTab()) {
        const std::shared_ptr<DocumentTab> previous = m_tabList.currentTab();
        if (TabSaver::autosaveIsOn())
            m_saver->save(*previous, nullptr);
        m_tabList.makeCurrent(chosen);
        if (previous->residentEditor)
            previous->residentEditor->editor().setRenderingActive(false);
        previous->cancelLoad();
        m_container->show(chosen->editorVC());
        previous->discardUnloadedView();
    }
    chosen->lastSelected = DocumentTab::Clock::now();
    chosen->editor().setRenderingActive(true);
    // A failed load ends the method only when shared() no longer finds the tab; otherwise the
    // steps below still run.
    if (!m_loader->load(*chosen, synchronously) && !shared(*chosen))
        return;
    // tabDidBecomeCurrent() works on current(), so it must not run for this tab if the load left
    // another one current.
    if (chosen == m_tabList.currentTab())
        tabDidBecomeCurrent();
    m_tabList.suspendBackgroundTabs();
    m_outsideChanges->refreshWatchers();
}

void WorkspaceWindowController::tabDidBecomeCurrent()
{
    EditorViewController& pane = current().editorVC();
    // A stale theme is caught up with here, when the tab becomes current. Clearing the flag keeps
    // the next switch from reloading it again.
    if (pane.themeIsStale) {
        pane.themeIsStale = false;
        pane.editor().reloadTheme();
        if (pane.isSourceMode()) {
            pane.source().setNeedsWholeStyle();
            pane.source().restyleNow();
        }
        pane.refreshStatistics();
    }
    updateTitle();
    m_sidebar->reveal(current().fileURL().value_or(QString()));
    refreshOutline();
    m_outsideChanges->check(std::vector { m_tabList.currentTab() });
    if (pane.window() == m_window.get())
        pane.activeTextView()->setFocus();
}

void WorkspaceWindowController::selectTab(int index)
{
    // An index for which at() gives null changes nothing.
    if (const std::shared_ptr<DocumentTab> tab = m_tabList.at(index))
        select(*tab, false);
}

void WorkspaceWindowController::cycleTab(int delta)
{
    if (const std::optional<int> index = m_tabList.cycledIndex(delta))
        selectTab(*index);
}

void WorkspaceWindowController::selectTabByNumber(int number)
{
    if (const std::optional<int> index = m_tabList.numberedIndex(number))
        selectTab(*index);
}

void WorkspaceWindowController::newTab()
{
    DocumentTab& tab = makeTab(std::nullopt);
    loadUntitled(tab, std::nullopt);
    select(tab, false);
}

void WorkspaceWindowController::moveTab(int from, int to)
{
    if (m_tabList.move(from, to))
        refreshTabStrip();
}

} // namespace wendroft
