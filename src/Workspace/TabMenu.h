#pragma once

#include <QtGlobal>

class QMenu;
class QWidget;

namespace wendroft {

class TabClosing;
class TabList;

// The menu a secondary click on a tab opens: closing it, the others or those to its right, and
// copying or revealing its file's path. Main thread only.
class TabMenu
{
    Q_DISABLE_COPY_MOVE(TabMenu)

public:
    TabMenu(const TabList& tabs, TabClosing& closing, QWidget& parent);

    // The menu for the tab at index, or nullptr for none; the caller shows and deletes it.
    QMenu* make(int index) const;

private:
    const TabList& m_tabs;
    TabClosing& m_closing;
    QWidget& m_parent;
};

} // namespace wendroft
