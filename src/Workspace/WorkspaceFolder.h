#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace wendroft {

class SidebarViewController;
class WindowHost;
class WorkspaceSearch;

// The folder one window works in: the sidebar shows it, quick open searches it, and a window
// without one takes its document's folder when the sidebar opens. Main thread only.
class WorkspaceFolder : public QObject
{
    Q_DISABLE_COPY_MOVE(WorkspaceFolder)

public:
    // openFile: what a file chosen in quick open does.
    WorkspaceFolder(WindowHost& host, SidebarViewController& sidebar,
        std::function<void(const QString& path)> openFile);
    ~WorkspaceFolder() override;

    const std::optional<QString>& root() const { return m_root; }
    WorkspaceSearch& search() const { return *m_search; }

    // The window works in folder from now on: the sidebar shows it at the current file, and its
    // index is built again.
    void open(const QString& folder);
    // Without a folder, the current document's folder becomes the window's.
    void ensureRoot();
    // Quick open over the folder, else the current file's folder; without either the chooser.
    void quickOpen();
    // Asks for a folder in a sheet over the window; a chosen one goes to onChosen.
    void chooseFolder();
    std::function<void(const QString& folder)> onChosen;

private:
    void rebuildIndex();

    WindowHost& m_host;
    SidebarViewController& m_sidebar;
    std::unique_ptr<WorkspaceSearch> m_search;
    std::optional<QString> m_root;
};

} // namespace wendroft
