#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace wendroft {

class DocumentTab;
class OutsideChangeMonitor;
class SidebarViewController;
class TabClosing;
class TabList;
class TabLoader;
class TabOpener;
class TabSaver;
class TabSwitcher;
class WindowHost;
class WorkspaceFolder;

// The window's tabs follow their files and folders when they are renamed, moved or trashed.
// Main thread only.
class MovedFiles
{
    Q_DISABLE_COPY_MOVE(MovedFiles)

public:
    struct Helpers
    {
        TabList& tabs;
        TabOpener& opener;
        TabSwitcher& switcher;
        TabSaver& saver;
        TabLoader& loader;
        OutsideChangeMonitor& outsideChanges;
        TabClosing& closing;
        WorkspaceFolder& folder;
        SidebarViewController& sidebar;
    };

    MovedFiles(WindowHost& host, Helpers helpers);

    // A moved tab's file counts as recently used at its new place.
    std::function<void(const QString& path)> onFileUsed;

    // A file or folder was renamed or moved: its tabs follow it.
    void moved(const QString& from, const QString& to);
    // A file or folder went to the Trash: its clean tabs go, changed ones keep their text.
    void trashed(const QString& path);

private:
    std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> tabsBelow(
        const QString& path, const QString& to) const;

    WindowHost& m_host;
    Helpers m_helpers;
};

} // namespace wendroft
