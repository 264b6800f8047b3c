#pragma once

#include "Document/DraftStore.h"
#include "Workspace/DocumentWindow.h"
#include "Workspace/Loading.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace wendroft {

class DocumentTab;
class OutlineRefresher;
class OutsideChangeMonitor;
class ReadingNotice;
class SidebarViewController;
class TabClosing;
class TabList;
class TabLoader;
class TabSwitcher;
class WindowHost;
class WorkspaceFolder;

// Where documents open in one window: a file in the tab already showing it, in any window, else
// in the current tab while that is pristine untitled or a new one; untitled and recovered
// documents; and what follows when a tab's file has loaded or could not be read. One editor per
// file across the windows. Main thread only.
class TabOpener
{
    Q_DISABLE_COPY_MOVE(TabOpener)

public:
    struct Helpers
    {
        TabList& tabs;
        TabSwitcher& switcher;
        TabLoader& loader;
        TabClosing& closing;
        ReadingNotice& readingNotice;
        OutsideChangeMonitor& outsideChanges;
        WorkspaceFolder& folder;
        SidebarViewController& sidebar;
        OutlineRefresher& outline;
    };

    // Hears of the loader's outcomes from now on.
    TabOpener(WindowHost& host, Helpers helpers);
    ~TabOpener();

    // A tab made here, before it shows anything.
    std::function<void(DocumentTab&)> onTabMade;
    // A tab loaded its file: the file counts as recently used.
    std::function<void(const QString& path)> onFileUsed;
    // Opens the file the way the application does; false when that opened nothing.
    std::function<bool(const QString& path)> openElsewhere;

    // Shows a file here: selects the tab showing it, else gives it the current tab when that is
    // pristine untitled or a new one. False when a load at once failed.
    bool openFile(const QString& path, Loading loading);
    // Adds the files as tabs loaded when first shown and selects active's, else the last one's.
    void restoreFiles(const QStringList& paths, const std::optional<QString>& active);
    void openRecovered(const DraftStore::Draft& draft);
    void showUntitled(const std::optional<QString>& markdown, DocumentWindow::TabChoice choice);
    // An empty untitled tab right after the current one, selected.
    void newTab();
    // A file chosen in the sidebar or quick open comes forward where it is already shown, else
    // opens here.
    void openFromSidebar(const QString& path);
    // The tab holds a clean untitled document from now on: the text, else nothing.
    void loadUntitled(DocumentTab& tab, const std::optional<QString>& markdown);

    DocumentTab* tabShowing(const QString& path) const;
    // Whether a tab other than this one, in any window, shows the file at path.
    bool showsElsewhere(const DocumentTab& tab, const QString& path) const;

private:
    static std::vector<TabOpener*>& registry();
    // A new tab at index, else right after the current one.
    DocumentTab& makeTab(std::optional<int> index);
    void addUnloaded(const QString& path);
    // The opener of another window with a tab showing the file, if any.
    TabOpener* otherShowing(const QString& path) const;
    void finishLoad(DocumentTab& tab);
    void failOpen(DocumentTab& tab, const QString& message);

    WindowHost& m_host;
    Helpers m_helpers;
};

} // namespace wendroft
