#pragma once

#include <QObject>

#include <memory>
#include <vector>

namespace wendroft {

class CloseWalk;
class DocumentTab;
class EditorContainerViewController;
class OutsideChangeMonitor;
class TabList;
class WindowHost;

// Closing the window's tabs: each asked about first through the close walk, the last one closing
// the window, and a removed tab's load, saves and draft let go. Main thread only.
class TabClosing : public QObject
{
    Q_DISABLE_COPY_MOVE(TabClosing)

public:
    struct Helpers
    {
        TabList& tabs;
        CloseWalk& closeWalk;
        OutsideChangeMonitor& outsideChanges;
        EditorContainerViewController& container;
    };

    TabClosing(WindowHost& host, Helpers helpers);

    // Closes the tab once its changes are settled; the last tab closes the window.
    void close(DocumentTab& tab);
    // Closes the tabs in order; a refusal leaves that tab and every later one open.
    void close(const std::vector<std::shared_ptr<DocumentTab>>& list);
    // Takes the tab out at once, unless it is the window's only one.
    void remove(DocumentTab& tab);

private:
    void confirmAndRemove(std::vector<std::weak_ptr<DocumentTab>> remaining);

    WindowHost& m_host;
    Helpers m_helpers;
};

} // namespace wendroft
