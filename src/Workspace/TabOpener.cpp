/*
 * Picks the tab a document goes into and settles that tab once its content is there. A file is
 * only noted in the tab's deferredURL; selecting the tab passes on how to load it, and the
 * loader's answer comes back through finishLoad or failOpen. Untitled and recovered text skips the
 * loader and goes straight into the editor through loadUntitled. The openers of all windows share
 * one registry, which is how a file shown in another window is found.
 */
#include "Workspace/TabOpener.h"

#include "Navigation/SidebarViewController.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutlineRefresher.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/ReadingNotice.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabList.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabSwitcher.h"
#include "Workspace/WindowHost.h"
#include "Workspace/WorkspaceFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

#include <algorithm>

namespace wendroft {
namespace {

// Relative paths are taken from the process's current directory: with /home/u current,
// docs/../a.md becomes /home/u/a.md. Symbolic links are not resolved.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

TabOpener::TabOpener(WindowHost& host, Helpers helpers)
    : m_host(host)
    , m_helpers(helpers)
{
    // From here on other windows can find this opener's tabs. The callbacks below hold a bare
    // this, so the loader must not report once the opener is gone.
    registry().push_back(this);
    m_helpers.loader.onLoaded = [this](DocumentTab& tab) { finishLoad(tab); };
    m_helpers.loader.onFailed
        = [this](DocumentTab& tab, const QString& message) { failOpen(tab, message); };
}

TabOpener::~TabOpener()
{
    std::erase(registry(), this);
}

std::vector<TabOpener*>& TabOpener::registry()
{
    // The pointers are not owned: each opener adds itself when constructed and takes itself out
    // when destroyed.
    static std::vector<TabOpener*> openers;
    return openers;
}

DocumentTab* TabOpener::tabShowing(const QString& path) const
{
    for (const auto& tab : m_host.tabs()) {
        const std::optional<QString> shown = tab->fileURL();
        if (shown && MarkdownFile::sameLocation(*shown, path))
            return tab.get();
    }
    return nullptr;
}

bool TabOpener::showsElsewhere(const DocumentTab& tab, const QString& path) const
{
    for (const auto& other : m_host.tabs()) {
        const std::optional<QString> shown = other->fileURL();
        if (other.get() != &tab && shown && MarkdownFile::sameLocation(*shown, path))
            return true;
    }
    return std::ranges::any_of(registry(),
        [this, &path](const TabOpener* other) { return other != this && other->tabShowing(path); });
}

bool TabOpener::openFile(const QString& path, Loading loading)
{
    const QString target = standardized(path);
    DocumentTab* tab = tabShowing(target);
    if (!tab) {
        // One editor per file: two would autosave over each other. Only a plain open hands the
        // file to the window showing it; an assistant's request to read at once gets nothing.
        if (TabOpener* other = otherShowing(target))
            return loading == Loading::InBackground && other->openFile(target, loading);
        DocumentTab& current = m_host.current();
        tab = current.isPristineUntitled() ? &current : &makeTab(std::nullopt);
        tab->deferredURL = target;
    }
    // Selecting may load at once, and a failed load can remove the tab through failOpen, so the
    // tab is not touched again without checking that it still exists.
    const std::weak_ptr<DocumentTab> weak = m_host.shared(*tab);
    m_host.select(*tab, loading);
    const std::shared_ptr<DocumentTab> kept = weak.lock();
    // A failed load shows in one of two ways: the tab has left the window, or, as its last tab, it
    // stayed as an untitled one without a file.
    return kept && m_host.shared(*kept) && kept->fileURL();
}

// A restored file shown in no window gets a tab at the end, read when first chosen.
void TabOpener::addUnloaded(const QString& path)
{
    const QString target = standardized(path);
    // This also drops repeated paths: the second time, the tab made for the first is found.
    if (tabShowing(target) || otherShowing(target))
        return;
    DocumentTab& current = m_host.current();
    DocumentTab& tab = current.isPristineUntitled() ? current : makeTab(int(m_helpers.tabs.size()));
    tab.deferredURL = target;
    m_helpers.switcher.updateTitle();
}

TabOpener* TabOpener::otherShowing(const QString& path) const
{
    for (TabOpener* other : registry()) {
        if (other != this && other->tabShowing(path))
            return other;
    }
    return nullptr;
}

void TabOpener::finishLoad(DocumentTab& tab)
{
    tab.editorVC().setOpening(false);
    m_helpers.readingNotice.show(tab);
    if (onFileUsed)
        onFileUsed(tab.file->url());
    // Watching is renewed before the check, so a change made around the time of reading does not
    // fall between the two.
    m_helpers.outsideChanges.refreshWatchers();
    m_helpers.outsideChanges.check(std::vector { m_host.shared(tab) });
    // The title, sidebar, outline and focus belong to the current tab; a file that finished
    // loading behind it must not take them over.
    if (!m_helpers.tabs.isCurrent(tab)) {
        m_helpers.switcher.refreshTabStrip();
        return;
    }
    m_helpers.switcher.updateTitle();
    m_helpers.sidebar.reveal(tab.file->url());
    m_helpers.outline.refresh();
    if (tab.editorVC().window() == m_host.window())
        tab.editorVC().activeTextView()->setFocus();
}

void TabOpener::failOpen(DocumentTab& tab, const QString& message)
{
    tab.cancelLoad();
    tab.deferredURL.reset();
    // The load may fail before the tab has an editor, and none is made just for this.
    if (tab.residentEditor)
        tab.residentEditor->setOpening(false);
    // The window keeps at least one tab: a lone tab becomes empty and untitled, while one of two
    // or more is removed. After the removal the tab may no longer exist, so nothing below uses it.
    if (m_helpers.tabs.size() < 2)
        loadUntitled(tab, std::nullopt);
    else
        m_helpers.closing.remove(tab);
    m_helpers.switcher.updateTitle();
    m_host.showError(message);
}

DocumentTab& TabOpener::makeTab(std::optional<int> index)
{
    // With the current index at 2 the new tab goes to 3; an index below zero counts as 0 and gives
    // 1.
    const int position = index.value_or(std::max(0, m_helpers.tabs.currentIndex()) + 1);
    const auto made = std::make_shared<DocumentTab>();
    m_helpers.tabs.insert(position, made);
    if (onTabMade)
        onTabMade(*made);
    return *made;
}

// Everything tied to the tab's former file is dropped before the new text goes in, so that no late
// load, autosave or conflict is applied to it.
void TabOpener::loadUntitled(DocumentTab& tab, const std::optional<QString>& markdown)
{
    tab.hasExternalConflict = false;
    tab.fileIsGone = false;
    tab.cancelLoad();
    tab.autosaveTimer.stop();
    tab.cancelPendingSave();
    tab.deferredURL.reset();
    tab.file.reset();
    tab.recoveredFrom.reset();
    m_helpers.outsideChanges.refreshWatchers();
    EditorViewController& pane = tab.editorVC();
    // A load given up halfway leaves no read-only editor behind.
    pane.setOpening(false);
    std::optional<QUrl> base;
    // The closing slash marks the root as a folder: against /home/u/docs/ the link a.png means
    // /home/u/docs/a.png, without it /home/u/a.png.
    if (const std::optional<QString>& root = m_helpers.folder.root())
        base = QUrl::fromLocalFile(*root + QLatin1Char('/'));
    if (markdown)
        pane.load(*markdown, base, std::nullopt, StartMode::Rich);
    else
        pane.loadEmpty(base);
    // Taken after loading, as the loaded text is what counts as unchanged.
    tab.savedRevision = pane.revision();
}

void TabOpener::showUntitled(
    const std::optional<QString>& markdown, DocumentWindow::TabChoice choice)
{
    DocumentTab& current = m_host.current();
    DocumentTab& tab
        = choice == DocumentWindow::TabChoice::ReusePristine && current.isPristineUntitled()
        ? current
        : makeTab(std::nullopt);
    loadUntitled(tab, markdown);
    m_host.select(tab, Loading::InBackground);
}

void TabOpener::newTab()
{
    DocumentTab& tab = makeTab(std::nullopt);
    loadUntitled(tab, std::nullopt);
    m_host.select(tab, Loading::InBackground);
}

void TabOpener::restoreFiles(const QStringList& paths, const std::optional<QString>& active)
{
    if (paths.isEmpty())
        return;
    // Brought into the same form addUnloaded stores, so plain equality finds the tab below. For
    // a.md and b.md with no active file, b.md is chosen.
    const QString chosen = standardized(active.value_or(paths.back()));
    for (const QString& path : paths)
        addUnloaded(path);
    for (const auto& tab : m_host.tabs()) {
        if (tab->fileURL() == chosen) {
            m_host.select(*tab, Loading::InBackground);
            return;
        }
    }
    // Reached when no tab here has the chosen file, for example because another window already
    // shows it.
    m_host.select(m_host.current(), Loading::InBackground);
}

void TabOpener::openRecovered(const DraftStore::Draft& draft)
{
    DocumentTab& current = m_host.current();
    DocumentTab& tab = current.isPristineUntitled() ? current : makeTab(std::nullopt);
    // This clears recoveredFrom and marks the text as saved, so the draft's own values must be set
    // after it.
    loadUntitled(tab, draft.text);
    m_host.select(tab, Loading::InBackground);
    // Later drafts of this tab are stored under the same id as the one it came from.
    tab.draftID = draft.id;
    tab.recoveredFrom = draft.file;
    EditorViewController& pane = tab.editorVC();
    if (draft.file)
        pane.editor().setBaseURL(QUrl::fromLocalFile(*draft.file));
    // Dirty at once, but no new draft until the text changes.
    tab.savedRevision = pane.revision() - 1;
    // At revision 5 savedRevision is 4 and this is 5; TabSaver's scheduleDraft does nothing while
    // it equals the editor's revision.
    tab.recoveryRevision = pane.revision();
    pane.showBanner(L(QStringLiteral("banner.recovered")), {});
    m_helpers.switcher.updateTitle();
}

// The sidebar's selection follows this window's current tab either way.
void TabOpener::openFromSidebar(const QString& path)
{
    // An unset openElsewhere counts like one that opened nothing.
    if (!openElsewhere || !openElsewhere(path))
        openFile(path, Loading::InBackground);
    m_helpers.sidebar.reveal(m_host.current().fileURL().value_or(QString()));
}

} // namespace wendroft
