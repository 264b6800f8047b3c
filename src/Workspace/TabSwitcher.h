#pragma once

#include "Workspace/Loading.h"

#include <QtGlobal>

class QMainWindow;

namespace wendroft {

class AssistantSlot;
class DocumentTab;
class EditorContainerViewController;
class OutlineRefresher;
class OutsideChangeMonitor;
class SidebarViewController;
class TabList;
class TabLoader;
class TabSaver;
class WindowHost;

// Which of the window's tabs shows: choosing, cycling and moving tabs, and the window's title,
// tab strip, sidebar selection and outline following the current one. A tab left behind is saved
// while autosave is on and stops rendering; one chosen loads its file if it has not yet. Main
// thread only.
class TabSwitcher
{
    Q_DISABLE_COPY_MOVE(TabSwitcher)

public:
    struct Helpers
    {
        TabList& tabs;
        TabSaver& saver;
        TabLoader& loader;
        OutsideChangeMonitor& outsideChanges;
        EditorContainerViewController& container;
        SidebarViewController& sidebar;
        OutlineRefresher& outline;
        AssistantSlot& assistant;
    };

    TabSwitcher(WindowHost& host, QMainWindow& window, Helpers helpers);

    // Makes the tab current, loading its file now or in the background.
    void select(DocumentTab& tab, Loading loading);
    void selectTab(int index);
    // The tab delta places away from the current one, wrapping around.
    void cycle(int delta);
    // The tab numbered from one, the last for nine and beyond.
    void selectByNumber(int number);
    void move(int from, int to);
    // The current tab shows anew: a stale theme restyles it, and the title, sidebar, outline and
    // keys follow it.
    void tabDidBecomeCurrent();

    // The window's title and changed mark, the strip and the assistant follow the current tab.
    void updateTitle();
    void refreshTabStrip();

private:
    WindowHost& m_host;
    QMainWindow& m_window;
    Helpers m_helpers;
};

} // namespace wendroft
