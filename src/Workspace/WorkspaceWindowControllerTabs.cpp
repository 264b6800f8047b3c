// The tab list: which tab is current, titles, the strip, and the tab commands.

#include "Document/FileSystem.h"
#include "Navigation/FileBrowser.h"
#include "Navigation/SidebarViewController.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/CloseWalk.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabStripView.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace wendroft {
namespace {

// Background tabs beyond the current one that keep their editor panes for certain.
constexpr size_t kKeptBackgroundEditors = 2;
constexpr int kMaxProposedNameLength = 60; // user-perceived characters

QString firstGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = int(next);
    }
    return text.left(end);
}

} // namespace

QStringList WorkspaceWindowController::tabTitles(const std::vector<TitleSource>& tabs)
{
    QStringList titles;
    int untitled = 0;
    for (const TitleSource& tab : tabs) {
        if (tab.fileURL) {
            titles.append(FileSystem::fileName(*tab.fileURL));
        } else if (tab.recoveredFrom) {
            titles.append(L(
                QStringLiteral("tab.recovered"), false, FileSystem::fileName(*tab.recoveredFrom)));
        } else {
            const QString base = L(QStringLiteral("document.untitled"));
            titles.append(untitled == 0 ? base : base + u' ' + QString::number(untitled + 1));
            ++untitled;
        }
    }
    const QStringList bases = titles;
    for (qsizetype i = 0; i < titles.size(); ++i) {
        const TitleSource& tab = tabs[size_t(i)];
        if (bases.count(bases[i]) > 1 && tab.isLoaded && tab.fileURL) {
            const QString folder = QFileInfo(QFileInfo(*tab.fileURL).absolutePath()).fileName();
            titles[i] = folder + u'/' + bases[i];
        }
    }
    return titles;
}

QStringList WorkspaceWindowController::tabTitles() const
{
    std::vector<TitleSource> sources;
    for (const auto& tab : m_tabs)
        sources.push_back({ tab->fileURL(), tab->file != nullptr, tab->recoveredFrom });
    return tabTitles(sources);
}

QString WorkspaceWindowController::proposedName(const QList<OutlineItem>& headings)
{
    QString title = headings.isEmpty() ? QString() : headings.front().title;
    static const QString removed = QStringLiteral("/\\:*?\"<>|\n");
    title.removeIf([](QChar c) { return removed.contains(c); });
    title = firstGraphemes(title.trimmed(), kMaxProposedNameLength);
    return title.isEmpty() ? L(QStringLiteral("document.untitled")) : title;
}

QString WorkspaceWindowController::documentTitle(DocumentTab& tab)
{
    if (const std::optional<QString> url = tab.fileURL() ? tab.fileURL() : tab.recoveredFrom)
        return QFileInfo(*url).completeBaseName();
    return proposedName(tab.editorVC().outlineSnapshot()());
}

void WorkspaceWindowController::refreshTabStrip()
{
    const QStringList titles = tabTitles();
    std::vector<TabStripView::Tab> shown;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        DocumentTab& tab = *m_tabs[i];
        tab.shownDirty = tab.isDirty();
        shown.push_back({ titles[qsizetype(i)], tab.fileURL(), tab.shownDirty });
    }
    TabStripView* strip = m_container->tabStrip();
    const int selected = std::clamp(std::max(0, currentIndex()), 0, int(m_tabs.size()) - 1);
    strip->setTabs(std::move(shown), selected);
    strip->ensureVisible(selected);
    strip->relayout();
}

void WorkspaceWindowController::select(DocumentTab& tab, bool synchronously)
{
    const std::shared_ptr<DocumentTab> chosen = shared(tab);
    if (!chosen)
        return;
    if (chosen != m_current) {
        const std::shared_ptr<DocumentTab> previous = m_current;
        if (TabSaver::autosaveIsOn())
            m_saver->save(*previous, nullptr);
        m_current = chosen;
        if (previous->residentEditor)
            previous->residentEditor->editor().setRenderingActive(false);
        previous->cancelLoad();
        m_container->show(chosen->editorVC());
        previous->discardUnloadedView();
    }
    chosen->lastSelected = DocumentTab::Clock::now();
    chosen->editor().setRenderingActive(true);
    if (!m_loader->load(*chosen, synchronously) && !shared(*chosen))
        return;
    if (chosen == m_current)
        tabDidBecomeCurrent();
    suspendBackgroundTabs();
    m_outsideChanges->refreshWatchers();
}

// The current tab and the two most recently selected others keep their panes; older clean tabs
// give theirs up.
void WorkspaceWindowController::suspendBackgroundTabs()
{
    std::vector<DocumentTab*> resident;
    for (const auto& tab : m_tabs) {
        if (tab != m_current && tab->residentEditor)
            resident.push_back(tab.get());
    }
    std::ranges::stable_sort(resident, std::greater {}, &DocumentTab::lastSelected);
    for (size_t i = kKeptBackgroundEditors; i < resident.size(); ++i)
        resident[i]->suspendIfClean();
}

void WorkspaceWindowController::tabDidBecomeCurrent()
{
    EditorViewController& pane = m_current->editorVC();
    if (pane.themeIsStale) {
        pane.themeIsStale = false;
        pane.editor().reloadTheme();
        if (pane.isSourceMode()) {
            pane.source().setNeedsWholeStyle();
            pane.source().restyleNow();
        }
        pane.refreshStatistics();
    }
    updateTitle();
    m_sidebar->reveal(m_current->fileURL().value_or(QString()));
    refreshOutline();
    m_outsideChanges->check(std::vector { m_current });
    if (pane.window() == m_window.get())
        pane.activeTextView()->setFocus();
}

void WorkspaceWindowController::selectTab(int index)
{
    if (index >= 0 && index < int(m_tabs.size()))
        select(*m_tabs[size_t(index)], false);
}

void WorkspaceWindowController::cycleTab(int delta)
{
    const int count = int(m_tabs.size());
    if (count < 2)
        return;
    const int index = std::max(0, currentIndex());
    selectTab(((index + delta) % count + count) % count);
}

void WorkspaceWindowController::selectTabByNumber(int number)
{
    const int count = int(m_tabs.size());
    if (count == 0)
        return;
    selectTab(number >= 9 ? count - 1 : std::min(count, std::max(1, number)) - 1);
}

void WorkspaceWindowController::newTab()
{
    DocumentTab& tab = makeTab(std::nullopt);
    loadUntitled(tab, std::nullopt);
    select(tab, false);
}

void WorkspaceWindowController::moveTab(int from, int to)
{
    const int count = int(m_tabs.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    const std::shared_ptr<DocumentTab> moved = m_tabs[size_t(from)];
    m_tabs.erase(m_tabs.begin() + from);
    m_tabs.insert(m_tabs.begin() + to, moved);
    refreshTabStrip();
}

void WorkspaceWindowController::close(DocumentTab& tab)
{
    if (m_tabs.size() == 1) {
        m_window->close();
        return;
    }
    confirmAndRemove({ shared(tab) });
}

void WorkspaceWindowController::close(const std::vector<std::shared_ptr<DocumentTab>>& list)
{
    confirmAndRemove({ list.begin(), list.end() });
}

// Works the list off in order; a refusal leaves that tab and every later one open.
void WorkspaceWindowController::confirmAndRemove(std::vector<std::weak_ptr<DocumentTab>> remaining)
{
    while (!remaining.empty()) {
        const std::shared_ptr<DocumentTab> tab = remaining.front().lock();
        remaining.erase(remaining.begin());
        if (!tab || !shared(*tab))
            continue;
        m_closeWalk->confirmClose(
            *tab, [self = QPointer(this), weak = std::weak_ptr(tab), remaining](bool approved) {
                const std::shared_ptr<DocumentTab> tab = weak.lock();
                if (!self || !tab || !approved)
                    return;
                self->removeTab(*tab);
                self->confirmAndRemove(remaining);
            });
        return;
    }
}

void WorkspaceWindowController::removeTab(DocumentTab& tab)
{
    const std::shared_ptr<DocumentTab> removed = shared(tab);
    if (m_tabs.size() <= 1 || !removed)
        return;
    removed->cancelLoad();
    removed->autosaveTimer.stop();
    removed->cancelPendingSave();
    removed->clearDraft();
    const auto position = std::ranges::find(m_tabs, removed);
    const int index = int(position - m_tabs.begin());
    m_tabs.erase(position);
    m_outsideChanges->refreshWatchers();
    if (removed != m_current) {
        refreshTabStrip();
        return;
    }
    m_current = m_tabs[size_t(std::min(index, int(m_tabs.size()) - 1))];
    m_container->show(m_current->editorVC());
    select(*m_current, false);
}

QMenu* WorkspaceWindowController::tabMenu(int index)
{
    if (index < 0 || index >= int(m_tabs.size()))
        return nullptr;
    const std::shared_ptr<DocumentTab> tab = m_tabs[size_t(index)];
    std::vector<std::shared_ptr<DocumentTab>> others;
    std::vector<std::shared_ptr<DocumentTab>> right;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        if (int(i) != index)
            others.push_back(m_tabs[i]);
        if (int(i) > index)
            right.push_back(m_tabs[i]);
    }
    auto* menu = new QMenu(m_window.get());
    const QPointer self(this);
    const std::weak_ptr<DocumentTab> weak = tab;
    menu->addAction(L(QStringLiteral("menu.file.closeTab")), [self, weak] {
        if (const std::shared_ptr<DocumentTab> tab = weak.lock(); self && tab)
            self->close(*tab);
    });
    menu->addAction(L(QStringLiteral("tab.closeOthers")),
            [self, others] {
                if (self)
                    self->close(others);
            })
        ->setEnabled(!others.empty());
    menu->addAction(L(QStringLiteral("tab.closeRight")),
            [self, right] {
                if (self)
                    self->close(right);
            })
        ->setEnabled(!right.empty());
    menu->addSeparator();
    const bool hasFile = tab->fileURL().has_value();
    menu->addAction(L(QStringLiteral("sidebar.copyPath")),
            [weak] {
                if (const std::shared_ptr<DocumentTab> tab = weak.lock(); tab && tab->fileURL())
                    QApplication::clipboard()->setText(*tab->fileURL());
            })
        ->setEnabled(hasFile);
    menu->addAction(L(QStringLiteral("menu.file.reveal")),
            [weak] {
                if (const std::shared_ptr<DocumentTab> tab = weak.lock(); tab && tab->fileURL())
                    FileBrowser::reveal(*tab->fileURL());
            })
        ->setEnabled(hasFile);
    return menu;
}

} // namespace wendroft
