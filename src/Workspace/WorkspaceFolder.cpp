/*
 * Holds the root folder of one window and keeps the sidebar and the search index on it. open
 * replaces the root, while ensureRoot derives one from the current file only if none is set; both
 * set the sidebar's root before revealing the file, then rebuild the index. chooseFolder leaves
 * the root alone and only reports the choice through onChosen.
 */
#include "Workspace/WorkspaceFolder.h"

#include "Navigation/SidebarViewController.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/WindowHost.h"
#include "Workspace/WorkspaceSearch.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>

namespace wendroft {

namespace {

QString folderOf(const QString& file)
{
    // The path is made absolute and tidied: /a/b/../c.md gives /a/b/.. and then /a.
    return QDir::cleanPath(QFileInfo(file).absolutePath());
}

} // namespace

WorkspaceFolder::WorkspaceFolder(WindowHost& host, SidebarViewController& sidebar,
    std::function<void(const QString& path)> openFile)
    : m_host(host)
    , m_sidebar(sidebar)
    , m_search(std::make_unique<WorkspaceSearch>(std::move(openFile)))
{ }

WorkspaceFolder::~WorkspaceFolder() = default;

void WorkspaceFolder::open(const QString& folder)
{
    m_root = folder;
    const DocumentTab& current = m_host.current();
    m_sidebar.setRoot(*m_root);
    m_sidebar.reveal(current.file ? current.file->url() : QString());
    rebuildIndex();
}

void WorkspaceFolder::ensureRoot()
{
    const std::optional<QString> file = m_host.current().fileURL();
    if (m_root || !file)
        return;
    m_root = folderOf(*file);
    m_sidebar.setRoot(*m_root);
    m_sidebar.reveal(*file);
    rebuildIndex();
}

void WorkspaceFolder::rebuildIndex()
{
    if (m_root)
        m_search->rebuild(*m_root);
}

void WorkspaceFolder::quickOpen()
{
    // A folder derived from the file serves this search only: m_root stays unset and the sidebar
    // is not touched.
    std::optional<QString> root = m_root;
    if (!root) {
        if (const std::optional<QString> file = m_host.current().fileURL())
            root = folderOf(*file);
    }
    if (!root) {
        chooseFolder();
        return;
    }
    m_search->show(*root, m_host.window());
}

void WorkspaceFolder::chooseFolder()
{
    auto* panel = new QFileDialog(m_host.window(), L(QStringLiteral("panel.openFolder")));
    // The dialog outlives this call, since open() returns at once, and deletes itself when closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        if (!folder.isEmpty() && onChosen)
            onChosen(folder);
    });
    panel->open();
}

} // namespace wendroft
