/*
 * Keeps one index across quick opens, while each show puts a new panel over it.
 */
#include "Workspace/WorkspaceSearch.h"

#include "Navigation/QuickOpenController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Support/UserDefaults.h"

#include <QWidget>

namespace wendroft {

WorkspaceSearch::WorkspaceSearch(std::function<void(const QString& path)> open)
    : m_open(std::move(open))
    , m_index(std::make_unique<WorkspaceIndex>())
{ }

WorkspaceSearch::~WorkspaceSearch() = default;

// The index reports only while it lives, and it lives no longer than this.
void WorkspaceSearch::rebuild(const QString& root)
{
    m_root = root;
    m_index->rebuild(root, [this] {
        // The scan can end with no panel or a hidden one; only a visible panel has its results
        // refreshed.
        if (m_panel && m_panel->panel() && m_panel->panel()->isVisible())
            m_panel->refreshResults();
    });
}

void WorkspaceSearch::show(const QString& root, QWidget* window)
{
    // An unset m_root differs from every string, so the first show scans. An index that is not
    // ready is rebuilt even for the same root.
    if (m_root != root || !m_index->isReady())
        rebuild(root);
    const QStringList recents = UserDefaults::standard().value(Settings::kRecentFiles);
    m_panel = std::make_unique<QuickOpenController>(*m_index, recents, m_open);
    m_panel->show(window);
}

} // namespace wendroft
