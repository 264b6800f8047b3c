#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace wendroft {

class QuickOpenController;
class WorkspaceIndex;

// A window's quick open: the index of the folder it searches and the panel over it. Main thread
// only.
class WorkspaceSearch
{
public:
    // open: what a chosen file does.
    explicit WorkspaceSearch(std::function<void(const QString& path)> open);
    ~WorkspaceSearch();
    WorkspaceSearch(const WorkspaceSearch&) = delete;
    WorkspaceSearch& operator=(const WorkspaceSearch&) = delete;

    WorkspaceIndex& index() const { return *m_index; }
    // The panel of the last quick open, if any.
    QuickOpenController* panel() const { return m_panel.get(); }

    // Scans root's files again; an open panel picks up the entries once the scan ends.
    void rebuild(const QString& root);
    // Shows the panel over root's files in window, scanning first unless root's index is ready.
    void show(const QString& root, QWidget* window);

private:
    std::function<void(const QString&)> m_open;
    std::unique_ptr<WorkspaceIndex> m_index;
    std::optional<QString> m_root;
    std::unique_ptr<QuickOpenController> m_panel;
};

} // namespace wendroft
