/*
 * Switches the current tab and brings the rest of the window in line with it. Requests by index,
 * number or step end in select, which swaps the shown editor, loads the tab and then calls
 * tabDidBecomeCurrent; that goes through updateTitle to refreshTabStrip. The tabs and their order
 * are kept in TabList, so the current tab is asked for anew at each step.
 */
#include "Workspace/TabSwitcher.h"

#include "Navigation/SidebarViewController.h"
#include "Navigation/SourceEditor.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Workspace/AssistantSlot.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutlineRefresher.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabList.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabSaver.h"
#include "Workspace/TabStripView.h"
#include "Workspace/WindowHost.h"

#include <QMainWindow>

#include <algorithm>

namespace wendroft {

TabSwitcher::TabSwitcher(WindowHost& host, QMainWindow& window, Helpers helpers)
    : m_host(host)
    , m_window(window)
    , m_helpers(helpers)
{ }

void TabSwitcher::select(DocumentTab& tab, Loading loading)
{
    TabList& tabs = m_helpers.tabs;
    // Holding the shared pointer keeps the tab alive through the calls below. A tab the window no
    // longer holds gives null and is ignored.
    const std::shared_ptr<DocumentTab> chosen = m_host.shared(tab);
    if (!chosen)
        return;
    if (chosen != tabs.currentTab()) {
        const std::shared_ptr<DocumentTab> previous = tabs.currentTab();
        if (TabSaver::autosaveIsOn())
            m_helpers.saver.save(*previous, nullptr);
        tabs.makeCurrent(chosen);
        if (previous->residentEditor)
            previous->residentEditor->editor().setRenderingActive(false);
        previous->cancelLoad();
        m_helpers.container.show(chosen->editorVC());
        // Comes after the container shows the new editor, so the view given up is no longer the
        // one on display.
        previous->discardUnloadedView();
    }
    chosen->lastSelected = DocumentTab::Clock::now();
    chosen->editor().setRenderingActive(true);
    // A false result alone does not end the switch: only if the host has also let go of the tab is
    // there nothing left to update.
    if (!m_helpers.loader.load(*chosen, loading) && !m_host.shared(*chosen))
        return;
    // Also runs when the tab was current already, but not if another one became current during the
    // load.
    if (chosen == tabs.currentTab())
        tabDidBecomeCurrent();
    tabs.suspendBackgroundTabs();
    m_helpers.outsideChanges.refreshWatchers();
}

void TabSwitcher::tabDidBecomeCurrent()
{
    EditorViewController& pane = m_host.current().editorVC();
    // A pane marked stale takes on the theme only when its tab shows. Clearing the mark keeps
    // later switches from restyling it again.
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
    m_helpers.sidebar.reveal(m_host.current().fileURL().value_or(QString()));
    m_helpers.outline.refresh();
    m_helpers.outsideChanges.check(std::vector { m_helpers.tabs.currentTab() });
    // The pane's top-level widget is this window only while the pane is embedded in it; otherwise
    // the focus stays where it is.
    if (pane.window() == &m_window)
        pane.activeTextView()->setFocus();
}

void TabSwitcher::selectTab(int index)
{
    if (const std::shared_ptr<DocumentTab> tab = m_helpers.tabs.at(index))
        select(*tab, Loading::InBackground);
}

void TabSwitcher::cycle(int delta)
{
    if (const std::optional<int> index = m_helpers.tabs.cycledIndex(delta))
        selectTab(*index);
}

void TabSwitcher::selectByNumber(int number)
{
    if (const std::optional<int> index = m_helpers.tabs.numberedIndex(number))
        selectTab(*index);
}

void TabSwitcher::move(int from, int to)
{
    if (m_helpers.tabs.move(from, to))
        refreshTabStrip();
}

void TabSwitcher::updateTitle()
{
    const TabList& tabs = m_helpers.tabs;
    const QStringList titles = tabs.titles();
    // A negative index is read as 0; with no titles, 0 < 0 fails and the untitled name is used.
    const int index = std::max(0, tabs.currentIndex());
    const QString title
        = index < titles.size() ? titles[index] : L(QStringLiteral("document.untitled"));
    // Qt puts its changed mark in place of [*] while the window is set as modified.
    m_window.setWindowTitle(title + QStringLiteral("[*]"));
    m_window.setWindowModified(tabs.current().isDirty());
    refreshTabStrip();
    m_helpers.assistant.contextDidChange();
}

void TabSwitcher::refreshTabStrip()
{
    m_helpers.tabs.showIn(*m_helpers.container.tabStrip());
}

} // namespace wendroft
