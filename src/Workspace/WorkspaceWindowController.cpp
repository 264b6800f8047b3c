/*
 * Builds one document window, joins its panes, tab strip and helpers through callbacks, and from
 * then on largely forwards calls. Input from the strip, the panes, the sidebar or performCommand
 * goes to the helper in charge, which reaches the window back through WindowHost. Several helpers
 * share the one tab list, and whether a tab is its current one decides if the title, outline and
 * assistant hear of an event. Helpers are given references to one another, so each is made after
 * the ones it is handed, while a callback that names a later helper looks it up only when it runs.
 * Tear-down has a fixed order as well, because tabs, panes and widgets hold parts of each other.
 */
#include "Workspace/WorkspaceWindowController.h"

#include "Appearance/Palette.h"
#include "Navigation/FileBrowser.h"
#include "Navigation/FileTree.h"
#include "Navigation/OutlineViewController.h"
#include "Navigation/QuickOpenController.h"
#include "Navigation/SidebarViewController.h"
#include "Navigation/WorkspaceIndex.h"
#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/NativePath.h"
#include "Support/UserDefaults.h"
#include "Workspace/AssistantSlot.h"
#include "Workspace/CloseWalk.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/InspectorViewController.h"
#include "Workspace/MovedFiles.h"
#include "Workspace/OutlineRefresher.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/ReadingNotice.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabExporter.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabMenu.h"
#include "Workspace/TabOpener.h"
#include "Workspace/TabStripView.h"
#include "Workspace/TabSwitcher.h"
#include "Workspace/WindowLifecycle.h"
#include "Workspace/WorkspaceFolder.h"
#include "Workspace/WorkspaceSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace wendroft {
namespace {

// Sizes in Qt's device-independent pixels. At the least window width of 480 an editor at its own
// minimum of 360 leaves 120, less than the sidebar's 200, so the two do not fit side by side
// there. Changing one of these values means checking that sum again.
constexpr int kMinimumWidth = 480;
constexpr int kMinimumHeight = 360;
constexpr int kSidebarMinimum = 200;
constexpr int kSidebarMaximum = 420;
constexpr int kEditorMinimum = 360;

// The usable area, without the space the desktop reserves for bars and docks. With no primary
// screen the first one listed is taken, and with no screen at all the result is empty, so the
// caller must size the window without it.
std::optional<QRect> screenArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().front();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

// The commands that validateCommand turns off while a sheet is open. An empty name equals none of
// them, so an unnamed command gives false.
bool isTabCommand(std::optional<CommandName> action)
{
    return action == CommandName::CloseCurrentTab || action == CommandName::SelectNextTab
        || action == CommandName::SelectPreviousTab || action == CommandName::SelectTabByNumber
        || action == CommandName::NewTab;
}

bool isDocumentCommand(std::optional<CommandName> action)
{
    return action == CommandName::SaveDocument || action == CommandName::SaveDocumentAs
        || action == CommandName::ExportHTML || action == CommandName::ExportPDF
        || action == CommandName::PrintDocument || action == CommandName::CancelExport;
}

} // namespace

WorkspaceWindowController::WorkspaceWindowController(QObject* parent)
    : WorkspaceWindowController(parent, Timing {})
{ }

// The reading notice and the saver need each other. The notice is made first and its callback
// reads m_saver only when run, by which time the saver exists; the saver can then take the notice
// by reference.
WorkspaceWindowController::WorkspaceWindowController(QObject* parent, Timing timing)
    : DocumentWindow(parent)
    , m_window(std::make_unique<QMainWindow>())
    , m_timing(timing)
{
    WindowHost& host = *this;
    m_readingNotice = std::make_unique<ReadingNotice>(
        host, [this](DocumentTab& tab) { m_saver->save(tab, [](bool) {}); });
    m_saver = std::make_unique<TabSaver>(host, *m_readingNotice, timing.costlySaveNs);
    m_outsideChanges = std::make_unique<OutsideChangeMonitor>(host, *m_saver);
    m_closeWalk = std::make_unique<CloseWalk>(host, *m_saver);
    m_exporter = std::make_unique<TabExporter>(host);
    m_loader = std::make_unique<TabLoader>(host);
    // Set here because the saver is made before the monitor: a conflict found while saving ends up
    // in the same handler as a change the monitor deals with itself.
    m_saver->onConflict = [this](DocumentTab& tab, const MarkdownFile::ExternalChange& change) {
        m_outsideChanges->handleChange(change, tab, tab.file);
    };
    // After Save As the tab's file may lie at another path, so the new path is announced and the
    // watchers are brought in line with it.
    m_saver->onSavedAs = [this](DocumentTab& tab) {
        emit fileUsed(tab.file->url());
        m_outsideChanges->refreshWatchers();
    };
    // The first tab must be in the list and current before buildWindow, which wires, loads and
    // shows current().
    m_tabList.insert(0, std::make_shared<DocumentTab>());
    m_tabList.makeCurrent(m_tabList.at(0));
    buildWindow();
    // Comes last because it takes the finished window and four helpers by reference. The
    // destructor drops it first for the same reason.
    m_lifecycle = std::make_unique<WindowLifecycle>(host, *m_window,
        WindowLifecycle::Helpers { *m_saver, *m_outsideChanges, *m_closeWalk, *m_exporter });
    m_lifecycle->onClosing = [this] { emit closing(); };
}

// The order matters. Watching stops first, so no outside change is handled while parts disappear.
// The lifecycle helper goes next, while the window and helpers it refers to are still alive, and
// the window goes only after the tabs.
WorkspaceWindowController::~WorkspaceWindowController()
{
    m_outsideChanges->stop();
    m_lifecycle.reset();
    // The tabs own their editor panes, one of which the window's widgets hold: tabs go first.
    m_tabList.clear();
    m_window.reset();
}

void WorkspaceWindowController::buildWindow()
{
    // Read before the size is worked out, since the initial size depends on which inspector is to
    // be shown. The same value is later passed to the panes, so size and layout agree.
    const std::optional<InspectorKind> remembered
        = SidePanes::savedInspectorKind(UserDefaults::standard());
    const QSize size = SidePanes::initialContentSize(screenArea(), remembered);

    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    // m_window is owned by a unique_ptr. If closing deleted the widget as well, it would be
    // destroyed twice.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);

    m_sidebar = new SidebarViewController;
    m_sidebar->setObjectName(QStringLiteral("sidebarPane"));
    m_sidebar->setMinimumWidth(kSidebarMinimum);
    m_sidebar->setMaximumWidth(kSidebarMaximum);
    // The callback holds a guarded pointer, so a call that arrives after this controller is gone
    // does nothing. It looks up m_opener when it runs, as that helper is still null at this point
    // and is made in makeTabHelpers.
    m_folder = std::make_unique<WorkspaceFolder>(
        static_cast<WindowHost&>(*this), *m_sidebar, [self = QPointer(this)](const QString& path) {
            if (self)
                self->m_opener->openFromSidebar(path);
        });
    // Passing true leaves the base address of an untitled document alone when the user picks a
    // folder for a window already in use.
    m_folder->onChosen = [this](const QString& folder) { openWorkspace(folder, true); };
    m_container = new EditorContainerViewController;
    m_container->setMinimumWidth(kEditorMinimum);
    m_outline = new OutlineViewController;
    auto* inspector = new InspectorViewController(InspectorKind::Outline, m_outline, new QWidget);
    inspector->setObjectName(QStringLiteral("inspectorPane"));
    WindowHost& host = *this;
    m_panes = std::make_unique<SidePanes>(
        host, *m_window, *m_sidebar, *m_container, *inspector, remembered);
    m_assistantSlot = std::make_unique<AssistantSlot>(*m_panes);
    m_closing = std::make_unique<TabClosing>(
        host, TabClosing::Helpers { m_tabList, *m_closeWalk, *m_outsideChanges, *m_container });
    m_window->resize(size);

    // A new window starts without the sidebar.
    m_panes->start(size.width(), remembered);
    // A window without a folder is rooted at its document's folder when the sidebar opens.
    m_panes->onSidebarOpening = [this] { m_folder->ensureRoot(); };
    // Set before the refresher exists, so nothing may fire it until the next statement has run. It
    // is also set after start, which therefore cannot trigger a refresh through it.
    m_panes->outlineNeedsRefresh = [this] { m_outlineRefresher->refresh(); };

    // The refresher receives a question instead of a fixed answer: it can ask at any moment
    // whether the outline is the inspector now shown.
    m_outlineRefresher = std::make_unique<OutlineRefresher>(
        host, *m_outline, [this] { return m_panes->shownInspector() == InspectorKind::Outline; });
    makeTabHelpers();

    wireTabStrip();
    // The tab is wired before its pane is first asked for. Otherwise that pane could be made
    // without configureEditor and would report neither edits nor selections.
    wire(current());
    // An empty document like any other untitled one, also in a window that only opens a folder.
    m_opener->loadUntitled(current(), std::nullopt);
    m_container->show(current().editorVC());
    wireWorkspaceCallbacks();
    m_panes->settle();
    m_switcher->updateTitle();
    m_outlineRefresher->refresh();
}

// Choosing tabs, opening documents into them and following their files as they move.
void WorkspaceWindowController::makeTabHelpers()
{
    WindowHost& host = *this;
    m_switcher = std::make_unique<TabSwitcher>(host, *m_window,
        TabSwitcher::Helpers { m_tabList, *m_saver, *m_loader, *m_outsideChanges, *m_container,
            *m_sidebar, *m_outlineRefresher, *m_assistantSlot });
    m_opener = std::make_unique<TabOpener>(host,
        TabOpener::Helpers { m_tabList, *m_switcher, *m_loader, *m_closing, *m_readingNotice,
            *m_outsideChanges, *m_folder, *m_sidebar, *m_outlineRefresher });
    m_movedFiles = std::make_unique<MovedFiles>(host,
        MovedFiles::Helpers { m_tabList, *m_opener, *m_switcher, *m_saver, *m_loader,
            *m_outsideChanges, *m_closing, *m_folder, *m_sidebar });
    // The local name hides the signal of the same name, so the signal has to be emitted through
    // this->. Both helpers below share the callback.
    const auto fileUsed = [this](const QString& path) { emit this->fileUsed(path); };
    m_opener->onFileUsed = fileUsed;
    m_movedFiles->onFileUsed = fileUsed;
    // Later tabs get the same wiring here that buildWindow gives the first one.
    m_opener->onTabMade = [this](DocumentTab& tab) { wire(tab); };
    // Gives false when no openInWorkspace handler is set, and otherwise whether the handler
    // returned a window.
    m_opener->openElsewhere
        = [this](const QString& path) { return openInWorkspace && openInWorkspace(path, this); };
}

// The strip, the tabs and their panes belong to this window: their callbacks cannot outlive it.
void WorkspaceWindowController::wireTabStrip()
{
    TabStripView* strip = m_container->tabStrip();
    strip->onSelect = [this](int index) { m_switcher->selectTab(index); };
    // The local shared pointer keeps the tab alive until close returns, even if closing takes it
    // out of the list. A null tab is skipped.
    strip->onClose = [this](int index) {
        if (const std::shared_ptr<DocumentTab> tab = m_tabList.at(index))
            m_closing->close(*tab);
    };
    strip->onNew = [this] { m_opener->newTab(); };
    strip->onMove = [this](int from, int to) { m_switcher->move(from, to); };
    // The menu helper is a temporary made for each request, so it works on the tab list as it is
    // at that moment.
    strip->contextMenu
        = [this](int index) { return TabMenu(m_tabList, *m_closing, *m_window).make(index); };
}

// Call this once for each tab. A second call would connect the timers again, and every timeout
// would then save twice. The callbacks may hold the tab by reference because the hook and both
// timers are part of the tab and end with it.
void WorkspaceWindowController::wire(DocumentTab& tab)
{
    tab.configureEditor = [this, &tab](EditorViewController& pane) { wireEditor(pane, tab); };
    connect(
        &tab.autosaveTimer, &QTimer::timeout, this, [this, &tab] { m_saver->save(tab, nullptr); });
    connect(
        &tab.draftTimer, &QTimer::timeout, this, [this, &tab] { m_saver->draftTimerFired(tab); });
}

void WorkspaceWindowController::wireEditor(EditorViewController& pane, DocumentTab& tab)
{
    pane.onTextChange = [this, &tab] { textDidChange(tab); };
    pane.editor().requestSaveLocation = [this, &tab](std::function<void(bool)> saved) {
        m_saver->askToSaveForAssets(tab, saved);
    };
    pane.onOpenDocument = [this](const QString& path, const QString& fragment) {
        openLinkedDocument(path, fragment);
    };
    // Accepts a folder or a name that counts as a document. The result tells the pane whether the
    // drop was taken: it is false for other files and also when no handler is set or the handler
    // opens nothing.
    pane.onOpenDropped = [this](const QString& path) {
        const QFileInfo info(path);
        const bool document = info.isDir() || FileTree::isDocumentName(info.fileName());
        return document && openInWorkspace && openInWorkspace(path, nullptr);
    };
    // Outline and assistant follow the current tab only, so a selection change in a background
    // tab's editor must not reach them.
    pane.onSelectionChange = [this, &tab] {
        if (m_tabList.isCurrent(tab)) {
            m_outlineRefresher->selectionDidChange();
            m_assistantSlot->contextDidChange();
        }
    };
    pane.onModeChange = [this, &tab] {
        if (m_tabList.isCurrent(tab))
            m_outlineRefresher->refresh();
    };
    m_panes->wireButtons(pane);
    // Gives a new pane the stored setting. Panes that already exist are updated by
    // preferencesChanged.
    pane.editor().textView()->marks().setSpellCheckingEnabled(
        UserDefaults::standard().value(Settings::kSpellCheck));
}

// The headings are read as soon as the file is shown: a tab still loading has none yet, so its
// fragment scrolls nothing.
void WorkspaceWindowController::openLinkedDocument(const QString& path, const QString& fragment)
{
    // The cast gives null when there is no handler, when nothing was opened and when the window is
    // of another class, and the fragment is dropped in each case. The target may be this window or
    // a different one, so its own current tab is scrolled.
    auto* target = qobject_cast<WorkspaceWindowController*>(
        openInWorkspace ? openInWorkspace(path, this) : nullptr);
    if (target && !fragment.isEmpty())
        target->current().editorVC().scrollToAnchor(fragment);
}

void WorkspaceWindowController::wireWorkspaceCallbacks()
{
    // The pane is looked up at each click, so the jump goes to the tab that is current then, in
    // whichever of its two modes it shows.
    m_outline->onSelect = [this](const OutlineItem& item) {
        EditorViewController& pane = current().editorVC();
        if (pane.isSourceMode())
            pane.source().scroll(item.location);
        else
            pane.editor().scroll(item.location);
    };
    m_sidebar->onOpenFile = [this](const QString& path) { m_opener->openFromSidebar(path); };
    m_sidebar->onRenamed
        = [this](const QString& from, const QString& to) { m_movedFiles->moved(from, to); };
    m_sidebar->onTrashed = [this](const QString& path) { m_movedFiles->trashed(path); };
    m_sidebar->onFilesChanged = [this] { m_folder->search().index().invalidate(); };
    m_sidebar->onChooseFolder = [this] { m_folder->chooseFolder(); };
}

std::shared_ptr<DocumentTab> WorkspaceWindowController::shared(const DocumentTab& tab) const
{
    return m_tabList.shared(tab);
}

bool WorkspaceWindowController::showsElsewhere(const DocumentTab& tab, const QString& path) const
{
    return m_opener->showsElsewhere(tab, path);
}

int WorkspaceWindowController::delay(int milliseconds) const
{
    return int(milliseconds * m_timing.scale);
}

// A background tab does not supply the window's title, so only the strip is refreshed for it.
void WorkspaceWindowController::tabDidChange(DocumentTab& tab)
{
    if (m_tabList.isCurrent(tab))
        m_switcher->updateTitle();
    else
        m_switcher->refreshTabStrip();
}

void WorkspaceWindowController::tabWasReloaded(DocumentTab& tab)
{
    tabDidChange(tab);
    if (m_tabList.isCurrent(tab))
        m_outlineRefresher->refresh();
}

// Runs on every edit, so it does little at once: autosave, draft and outline are merely scheduled,
// and strip and title are touched only when the dirty state differs from the one they show. Saving
// and drafts apply to background tabs too, title and outline only to the current one.
void WorkspaceWindowController::textDidChange(DocumentTab& tab)
{
    m_saver->scheduleAutosave(tab, TabSaver::kAutosaveDelayMs, false);
    m_saver->scheduleDraft(tab);
    if (tab.isDirty() != tab.shownDirty)
        m_switcher->refreshTabStrip();
    if (m_tabList.isCurrent(tab)) {
        // Only a change: each call sets the window's title again.
        if (m_window->isWindowModified() != tab.isDirty())
            m_window->setWindowModified(tab.isDirty());
        m_outlineRefresher->scheduleRefresh();
    }
}

std::optional<QString> WorkspaceWindowController::workspaceRoot() const
{
    return m_folder->root();
}

QMainWindow* WorkspaceWindowController::window() const
{
    return m_window.get();
}

QDialog* WorkspaceWindowController::sheet() const
{
    return m_sheet.data();
}

// The dialog must be on the heap, as it deletes itself once closed. The call returns at once, so
// the caller learns the answer through the dialog's signals.
void WorkspaceWindowController::presentSheet(QDialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    m_sheet = dialog;
    // The deletion comes later than this signal, so the pointer is cleared by hand and a new error
    // can be shown right away. The comparison keeps a newer sheet in place when an older one
    // finishes after it.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_sheet == dialog)
            m_sheet = nullptr;
    });
    dialog->open();
}

// Errors are shown only when no other sheet is in front of the window.
void WorkspaceWindowController::showError(const QString& message)
{
    // A message that arrives while a sheet is open is dropped, not kept for later.
    if (m_sheet || message.isEmpty())
        return;
    presentSheet(new QMessageBox(QMessageBox::Warning, L(QStringLiteral("app.name")), message,
        QMessageBox::Ok, m_window.get()));
}

EditorViewController& WorkspaceWindowController::editorVC()
{
    return current().editorVC();
}

// Untitled tabs are left out, so positions in this list need not match tab indexes: with three
// tabs, the second untitled, the result has two paths and the third tab's path is at index 1.
QStringList WorkspaceWindowController::tabLocations() const
{
    QStringList paths;
    for (const auto& tab : tabs()) {
        if (const std::optional<QString> path = tab->fileURL())
            paths.append(*path);
    }
    return paths;
}

std::optional<QString> WorkspaceWindowController::currentLocation() const
{
    return current().fileURL();
}

// True only for a window nobody has used yet: one tab, still pristine and untitled, and no folder.
// Opening a folder is enough to make it false.
bool WorkspaceWindowController::isPristineUntitled() const
{
    return m_tabList.size() == 1 && m_tabList.at(0)->isPristineUntitled() && !m_folder->root();
}

// The form callers of the base class use. It loads in the background and ignores the result, which
// only tells of a load done at once.
void WorkspaceWindowController::openFile(const QString& path)
{
    m_opener->openFile(path, Loading::InBackground);
}

bool WorkspaceWindowController::openFile(const QString& path, Loading loading)
{
    return m_opener->openFile(path, loading);
}

void WorkspaceWindowController::restoreFiles(
    const QStringList& paths, const std::optional<QString>& active)
{
    m_opener->restoreFiles(paths, active);
}

void WorkspaceWindowController::openRecovered(const DraftStore::Draft& draft)
{
    m_opener->openRecovered(draft);
}

void WorkspaceWindowController::showUntitled(
    const std::optional<QString>& markdown, TabChoice choice)
{
    m_opener->showUntitled(markdown, choice);
}

void WorkspaceWindowController::openWorkspace(const QString& folder, bool keepCurrentFile)
{
    // Brings the path to one absolute form without dot parts or a trailing slash: docs/../notes/
    // under /home/u becomes /home/u/notes.
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The slash at the end matters, since resolving a relative address drops whatever follows the
    // last slash. Against /home/u/notes/ the link a.png gives /home/u/notes/a.png, but without the
    // slash it would give /home/u/a.png. A document with a file is left alone.
    if (!keepCurrentFile && !current().fileURL())
        current().editor().setBaseURL(QUrl::fromLocalFile(root + QLatin1Char('/')));
    m_folder->open(root);
    m_switcher->updateTitle();
    // A new window starts without the sidebar, so the stored choice takes effect here, when there
    // is a folder to show, and without animation.
    if (UserDefaults::standard().value(Settings::kSidebarVisible))
        m_panes->setSidebarVisible(true, PaneLayout::Motion::Immediate);
}

void WorkspaceWindowController::select(DocumentTab& tab, Loading loading)
{
    m_switcher->select(tab, loading);
}

void WorkspaceWindowController::selectTab(int index)
{
    m_switcher->selectTab(index);
}

QString WorkspaceWindowController::documentTitle(DocumentTab& tab)
{
    // A recovered draft with no file yet is named after the file it came from. Only the last
    // suffix goes, so plan.v2.md is shown as plan.v2. With neither path, the name is proposed from
    // the document's outline.
    if (const std::optional<QString> url = tab.fileURL() ? tab.fileURL() : tab.recoveredFrom)
        return NativePath::shown(QFileInfo(*url).completeBaseName());
    return TabList::proposedName(tab.editorVC().outlineSnapshot()());
}

void WorkspaceWindowController::preferencesChanged()
{
    const bool spellCheck = UserDefaults::standard().value(Settings::kSpellCheck);
    // A tab without an editor is skipped, as its pane reads the setting when wireEditor runs. Tabs
    // with unsaved edits are scheduled for autosave again, so their saving does not wait for the
    // next edit.
    for (const auto& tab : tabs()) {
        if (tab->residentEditor)
            tab->residentEditor->editor().textView()->marks().setSpellCheckingEnabled(spellCheck);
        if (tab->isDirty())
            m_saver->scheduleAutosave(*tab, TabSaver::kAutosaveDelayMs, false);
    }
}

// The editors are marked before the switcher runs, so the current tab is handled with its flag
// already set. Background editors are only marked here.
void WorkspaceWindowController::reloadTheme()
{
    for (const auto& tab : tabs()) {
        if (tab->residentEditor)
            tab->residentEditor->themeIsStale = true;
    }
    m_switcher->tabDidBecomeCurrent();
}

// The order of the tests decides the answer. The sheet test stands first, so switching tabs is off
// under a sheet however many tabs there are; without one it needs at least two. A command without
// a name matches nothing and goes on to the assistant slot, which has the last word.
std::optional<CommandState> WorkspaceWindowController::validateCommand(const Command& command)
{
    const std::optional<CommandName> a = command.name();
    if (m_sheet && isTabCommand(a))
        return CommandState { false };
    if (a == CommandName::CancelExport)
        return CommandState { m_exporter->isExporting() };
    if (a == CommandName::RevealInFinder)
        return CommandState { current().fileURL().has_value() };
    if (a == CommandName::SelectNextTab || a == CommandName::SelectPreviousTab
        || a == CommandName::SelectTabByNumber)
        return CommandState { m_tabList.size() > 1 };
    // The second value is the state the command toggles, here whether the source is shown.
    if (a == CommandName::ToggleSourceMode)
        return CommandState { true, current().editorVC().isSourceMode() };
    if (a == CommandName::ToggleSidebarPane)
        return CommandState { true, m_panes->isSidebarShown() };
    if (a == CommandName::ToggleOutlinePane)
        return CommandState { true, m_panes->shownInspector() == InspectorKind::Outline };
    if (a == CommandName::ToggleAssistantPane)
        return CommandState { true, m_panes->shownInspector() == InspectorKind::Assistant };
    if (a == CommandName::QuickOpen)
        return CommandState {};
    // Only closing and making a tab, saving, exporting and printing get this far; the other names
    // in the two groups were answered above.
    if (isTabCommand(a) || isDocumentCommand(a))
        return CommandState {};
    return m_assistantSlot->validate(command);
}

// Returns true once a command of the window's own was passed on, whether or not it had any effect.
// Anything else gets the assistant slot's answer, including RevealInFinder when the current tab
// has no file, since its condition then fails.
bool WorkspaceWindowController::performCommand(const Command& command)
{
    const std::optional<CommandName> a = command.name();
    if (a == CommandName::SelectNextTab)
        m_switcher->cycle(+1);
    else if (a == CommandName::SelectPreviousTab)
        m_switcher->cycle(-1);
    else if (a == CommandName::SelectTabByNumber)
        m_switcher->selectByNumber(command.tag);
    else if (a == CommandName::CloseCurrentTab)
        m_closing->close(current());
    else if (a == CommandName::NewTab)
        m_opener->newTab();
    else if (a == CommandName::ToggleSourceMode)
        current().editorVC().setSourceMode(!current().editorVC().isSourceMode());
    else if (a == CommandName::ToggleSidebarPane)
        m_panes->setSidebarVisible(!m_panes->isSidebarShown());
    else if (a == CommandName::ToggleOutlinePane)
        m_panes->setOutlineVisible(m_panes->shownInspector() != InspectorKind::Outline);
    else if (a == CommandName::ToggleAssistantPane)
        m_panes->toggleAssistantPane();
    else if (a == CommandName::QuickOpen)
        m_folder->quickOpen();
    else if (a == CommandName::SaveDocument)
        m_saver->saveDocument();
    else if (a == CommandName::SaveDocumentAs)
        m_saver->saveDocumentAs();
    else if (a == CommandName::ExportHTML)
        m_exporter->exportDocument(TabExporter::Kind::Html);
    else if (a == CommandName::ExportPDF)
        m_exporter->exportDocument(TabExporter::Kind::Pdf);
    else if (a == CommandName::PrintDocument)
        m_exporter->printDocument();
    else if (a == CommandName::CancelExport)
        m_exporter->cancelExport();
    else if (a == CommandName::RevealInFinder && current().fileURL())
        FileBrowser::reveal(*current().fileURL());
    else
        return m_assistantSlot->perform(command);
    return true;
}

// The verdict goes to completion, not to the caller. isCloseApproved can be read separately and
// asks the user nothing.
void WorkspaceWindowController::prepareToClose(Completion completion)
{
    m_closeWalk->prepareToClose(std::move(completion));
}

bool WorkspaceWindowController::isCloseApproved() const
{
    return m_closeWalk->isCloseApproved();
}

void WorkspaceWindowController::discardDrafts()
{
    m_saver->discardDrafts();
}

void WorkspaceWindowController::storeDrafts()
{
    m_saver->storeDrafts();
}

} // namespace wendroft
