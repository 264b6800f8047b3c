// What the side panes show and open: the workspace tree, the outline and quick open.

#include "Navigation/OutlineViewController.h"
#include "Navigation/SidebarViewController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutlineRefresher.h"
#include "Workspace/WorkspaceFolder.h"
#include "Workspace/WorkspaceSearch.h"
#include "Workspace/WorkspaceWindowController.h"

namespace wendroft {

void WorkspaceWindowController::wireWorkspaceCallbacks()
{
    m_outline->onSelect = [this](const OutlineItem& item) {
        EditorViewController& pane = current().editorVC();
        if (pane.isSourceMode())
            pane.source().scroll(item.location);
        else
            pane.editor().scroll(item.location);
    };
    m_sidebar->onOpenFile = [this](const QString& path) { openFromSidebar(path); };
    m_sidebar->onRenamed = [this](const QString& from, const QString& to) { fileMoved(from, to); };
    m_sidebar->onTrashed = [this](const QString& path) { fileTrashed(path); };
    m_sidebar->onFilesChanged = [this] { m_folder->search().index().invalidate(); };
    m_sidebar->onChooseFolder = [this] { m_folder->chooseFolder(); };
}

void WorkspaceWindowController::refreshOutline()
{
    m_outlineRefresher->refresh();
}

// A file chosen in the sidebar or quick open comes forward where it is already shown, else opens
// here; the sidebar's selection follows this window's current tab either way.
void WorkspaceWindowController::openFromSidebar(const QString& path)
{
    if (!openInWorkspace || !openInWorkspace(path, this))
        openFile(path, true, false);
    m_sidebar->reveal(current().fileURL().value_or(QString()));
}

} // namespace wendroft
