// Choosing, moving and closing tabs, their titles in the window and the tab commands.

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

namespace wendroft {
namespace {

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
    m_tabList.showIn(*m_container->tabStrip());
}

void WorkspaceWindowController::select(DocumentTab& tab, bool synchronously)
{
    const std::shared_ptr<DocumentTab> chosen = shared(tab);
    if (!chosen)
        return;
    if (chosen != m_tabList.currentTab()) {
        const std::shared_ptr<DocumentTab> previous = m_tabList.currentTab();
        if (TabSaver::autosaveIsOn())
            m_saver->save(*previous, nullptr);
        m_tabList.makeCurrent(chosen);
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
    if (chosen == m_tabList.currentTab())
        tabDidBecomeCurrent();
    m_tabList.suspendBackgroundTabs();
    m_outsideChanges->refreshWatchers();
}

void WorkspaceWindowController::tabDidBecomeCurrent()
{
    EditorViewController& pane = current().editorVC();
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
    m_sidebar->reveal(current().fileURL().value_or(QString()));
    refreshOutline();
    m_outsideChanges->check(std::vector { m_tabList.currentTab() });
    if (pane.window() == m_window.get())
        pane.activeTextView()->setFocus();
}

void WorkspaceWindowController::selectTab(int index)
{
    if (const std::shared_ptr<DocumentTab> tab = m_tabList.at(index))
        select(*tab, false);
}

void WorkspaceWindowController::cycleTab(int delta)
{
    if (const std::optional<int> index = m_tabList.cycledIndex(delta))
        selectTab(*index);
}

void WorkspaceWindowController::selectTabByNumber(int number)
{
    if (const std::optional<int> index = m_tabList.numberedIndex(number))
        selectTab(*index);
}

void WorkspaceWindowController::newTab()
{
    DocumentTab& tab = makeTab(std::nullopt);
    loadUntitled(tab, std::nullopt);
    select(tab, false);
}

void WorkspaceWindowController::moveTab(int from, int to)
{
    if (m_tabList.move(from, to))
        refreshTabStrip();
}

void WorkspaceWindowController::close(DocumentTab& tab)
{
    if (m_tabList.size() == 1) {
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
    if (m_tabList.size() <= 1 || !removed)
        return;
    removed->cancelLoad();
    removed->autosaveTimer.stop();
    removed->cancelPendingSave();
    removed->clearDraft();
    const bool currentChanged = m_tabList.remove(removed);
    m_outsideChanges->refreshWatchers();
    if (!currentChanged) {
        refreshTabStrip();
        return;
    }
    m_container->show(current().editorVC());
    select(current(), false);
}

QMenu* WorkspaceWindowController::tabMenu(int index)
{
    const std::shared_ptr<DocumentTab> tab = m_tabList.at(index);
    if (!tab)
        return nullptr;
    std::vector<std::shared_ptr<DocumentTab>> others;
    std::vector<std::shared_ptr<DocumentTab>> right;
    for (size_t i = 0; i < m_tabList.size(); ++i) {
        if (int(i) != index)
            others.push_back(tabs()[i]);
        if (int(i) > index)
            right.push_back(tabs()[i]);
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
