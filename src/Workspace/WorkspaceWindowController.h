#pragma once

#include "Document/MarkdownFile.h"
#include "Editor/Model/OutlineItem.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/FileEvents/FileWatcher.h"
#include "Workspace/DocumentWindow.h"
#include "Workspace/InspectorViewController.h"
#include "Workspace/NoticeBanner.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QFileDialog;
class QMainWindow;
class QMenu;
class QMessageBox;
class QRect;
class QSplitter;
class QTimer;

namespace wendroft {

class DocumentTab;
class EditorContainerViewController;
class EditorController;
class EditorViewController;
class OutlineViewController;
class QuickOpenController;
class SerialQueue;
class SidebarViewController;
class UserDefaults;
class WindowAssistant;
class WorkCancellation;
class WorkspaceIndex;

// One document window: the tab strip and the current tab's editor between the sidebar and the
// inspector, the window's tabs (never none, exactly one current), and where documents open, load
// and go. Files are read, decoded and imported on the document-loading queue; only installing the
// result touches an editor. Main thread only.
class WorkspaceWindowController : public DocumentWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceWindowController)

public:
    // Texts longer than this many UTF-8 bytes open in source mode without an import.
    static constexpr qsizetype kLargeTextBytes = 524287;
    static constexpr int kDraftDelayMs = 800; // after the first change no draft holds
    static constexpr int kAutosaveDelayMs = 1000; // after the last change
    static constexpr int kSaveAgainDelayMs = 200; // after a write that ended with newer text
    static constexpr int kCompositionRetryMs = 300; // while an input method composes
    static constexpr int kExternalCheckDelayMs = 100; // after a watcher's report
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 360;

    // What a tab's title is made from.
    struct TitleSource
    {
        std::optional<QString> fileURL; // loaded or deferred
        bool isLoaded = false;
        std::optional<QString> recoveredFrom;
    };

    // How much wider a window was made for a pane and how far it moved, to give back later.
    struct Widening
    {
        int growth = 0;
        int shift = 0; // negative: to the left
        friend bool operator==(const Widening&, const Widening&) = default;
    };
    enum class PaneSide { Leading, Trailing };
    // Animated pane changes grow the window away from the pane; immediate ones grow it evenly.
    enum class Motion { Animated, Immediate };
    static constexpr int kEditorComfortWidth = 860; // what the editor keeps when a pane opens
    static constexpr int kComposerFocusDelayMs = 50; // after the assistant's pane opened

    // Tests shorten every delay of the window by `scale`.
    struct Timing
    {
        double scale = 1.0;
    };

    enum class ExportKind { Html, Pdf };

    explicit WorkspaceWindowController(QObject* parent = nullptr);
    WorkspaceWindowController(QObject* parent, Timing timing);
    ~WorkspaceWindowController() override;

    // Pure: the content size of a new window for the screen's free area (none without a screen)
    // and the inspector content remembered from the last window.
    static QSize initialContentSize(
        const std::optional<QRect>& screenArea, std::optional<InspectorKind> remembered);
    // The inspector content remembered in the defaults: the assistant wins over the outline.
    static std::optional<InspectorKind> savedInspectorKind(const UserDefaults& defaults);
    // Pure: one title per tab: the file name, the recovered file's name, or Untitled numbered in
    // tab order; names that occur twice are told apart by their folder where the file is loaded.
    static QStringList tabTitles(const std::vector<TitleSource>& tabs);
    // Pure: a file name for a document without a file, from its first heading.
    static QString proposedName(const QList<OutlineItem>& headings);
    // Pure: the window frame that gives a pane needing `need` more points room while the editor
    // keeps its comfort width, within the screen area; none when nothing has to change. Animated
    // openings grow away from the pane's side, others evenly.
    static std::optional<QRect> widenedFrame(const QRect& frame, const QRect& area, int need,
        int editorWidth, PaneSide side, Motion motion);
    // Pure: the frame after a pane of paneWidth closed, giving back what it was widened by as far
    // as the editor keeps its comfort width, and what is left to give back later; none when
    // nothing changes.
    struct Narrowing
    {
        QRect frame;
        std::optional<Widening> left;
    };
    static std::optional<Narrowing> narrowedFrame(const QRect& frame, int minimumWidth,
        int paneWidth, int editorWidth, const Widening& widening);

    QMainWindow* window() const override;
    std::optional<QString> workspaceRoot() const override { return m_workspaceRoot; }
    QStringList tabLocations() const override;
    std::optional<QString> currentLocation() const override;
    bool isPristineUntitled() const override;

    void openFile(const QString& path) override;
    void openWorkspace(const QString& folder, bool keepCurrentFile) override;
    void restoreFiles(const QStringList& paths, const std::optional<QString>& active) override;
    void openRecovered(const DraftStore::Draft& draft) override;
    void showUntitled(const std::optional<QString>& markdown, TabChoice choice) override;

    void preferencesChanged() override;
    void reloadTheme() override;

    void prepareToClose(Completion completion) override;
    bool isCloseApproved() const override;
    void discardDrafts() override;
    void storeDrafts() override;
    void showError(const QString& message) override;

    std::optional<CommandState> validateCommand(const Command& command) override;
    bool performCommand(const Command& command) override;

    // Shows a file here: selects the tab showing it, else gives it the current tab when that is
    // pristine untitled or a new one. False when a synchronous load failed.
    bool openFile(const QString& path, bool load, bool synchronously);
    // Loads the tab's deferred file, at once or on the loading queue. False only when a
    // synchronous load failed.
    bool loadTab(DocumentTab& tab, bool synchronously);
    // A file or folder was renamed or moved: its tabs follow it.
    void fileMoved(const QString& from, const QString& to);
    // A file or folder went to the Trash: its clean tabs go, changed ones keep their text.
    void fileTrashed(const QString& path);
    void select(DocumentTab& tab, bool synchronously);
    void selectTab(int index);
    void cycleTab(int delta);
    void selectTabByNumber(int number);
    void newTab();
    void moveTab(int from, int to);
    void close(DocumentTab& tab);
    void close(const std::vector<std::shared_ptr<DocumentTab>>& list);
    void removeTab(DocumentTab& tab);
    QMenu* tabMenu(int index);
    QStringList tabTitles() const;
    QString documentTitle(DocumentTab& tab);

    void setSidebarVisible(bool visible, Motion motion = Motion::Animated);
    void setOutlineVisible(bool visible);
    void setAssistantVisible(bool visible);
    // The assistant's menu command: shows the assistant, else focuses its chat, else hides it.
    void toggleAssistantPane();
    // The window's assistant, whose panel the inspector shows from now on.
    void setAssistant(std::unique_ptr<WindowAssistant> assistant);
    WindowAssistant* assistant() const { return m_assistant.get(); }
    bool isSidebarShown() const;
    // The inspector's content while it is shown.
    std::optional<InspectorKind> shownInspector() const;

    // Quick open over this window, on its workspace folder or the current file's folder; without
    // either the folder chooser.
    void quickOpen();
    // Lists the current document's headings in the outline panel while it shows, in the
    // background; one more run follows when asked again meanwhile.
    void refreshOutline();
    // The same after a pause in typing.
    void scheduleOutlineRefresh();

    SidebarViewController* sidebar() const { return m_sidebar; }
    OutlineViewController* outline() const { return m_outline; }
    QuickOpenController* quickOpenController() const { return m_quickOpen.get(); }
    WorkspaceIndex& workspaceIndex() const { return *m_index; }
    const std::vector<std::shared_ptr<DocumentTab>>& tabs() const { return m_tabs; }
    DocumentTab& current() const { return *m_current; }
    int currentIndex() const;
    EditorViewController& editorVC();
    EditorContainerViewController* container() const { return m_container; }
    // The window-modal dialog in front of the window: an alert, a save panel or the print dialog.
    QDialog* sheet() const;

    // Saving, autosave and drafts (WorkspaceWindowControllerSaving.cpp). Completions get true
    // when the document is on disk or there was nothing to save.
    void scheduleAutosave(DocumentTab& tab, int delayMs, bool force);
    void scheduleDraft(DocumentTab& tab);
    void save(DocumentTab& tab, Completion completion);
    void saveDocument();
    void saveDocumentAs();
    void presentSavePanel(DocumentTab& tab, Completion completion);
    // Save As to path; refused when another tab of any window shows that file.
    void writeDocument(DocumentTab& tab, const QString& path, Completion completion);
    // An untitled document that is to store images beside itself is saved first.
    void askToSaveForAssets(DocumentTab& tab, Completion completion);
    // "wendroft.documents": every write and every outside-change check of every window.
    static SerialQueue& fileQueue();
    // "wendroft.document-loading": the reading of documents that open in the background.
    static SerialQueue& loadingQueue();
    // The "file.autosave" setting, on unless turned off.
    static bool autosaveIsOn();

    // Closing (WorkspaceWindowControllerClosing.cpp).
    bool needsPrompt(DocumentTab& tab);
    void confirmClose(DocumentTab& tab, Completion completion);

    // Outside changes (WorkspaceWindowControllerOutsideChanges.cpp).
    void refreshExternalWatchers();
    // Checks the given tabs' files against the disk, all tabs without a list.
    void checkExternalChanges(std::optional<std::vector<std::shared_ptr<DocumentTab>>> tabs);
    void handleExternalChange(const MarkdownFile::ExternalChange& change, DocumentTab& tab,
        const std::shared_ptr<MarkdownFile>& file);
    void reloadFromDisk(const MarkdownFile::Version& version, DocumentTab& tab,
        const std::shared_ptr<MarkdownFile>& file);
    // The folders watched for the open files.
    QStringList watchedFolders() const;
    // How many outside-change checks have started; each reads every open file.
    int externalChecksStarted() const { return m_externalChecksStarted; }
    // True while a check is due or running.
    bool isCheckingExternalChanges() const
    {
        return m_externalCheck.isActive() || m_externalCheckInProgress;
    }

    // Export and print (WorkspaceWindowControllerExport.cpp).
    void exportDocument(ExportKind kind);
    void performExport(ExportKind kind, DocumentTab& tab, const QString& destination);
    void printDocument();
    void cancelExport();
    bool isExporting() const { return m_exportTask != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction and wiring (WorkspaceWindowController.cpp).
    void buildWindow();
    void wireTabStrip();
    void wire(DocumentTab& tab);
    void wireEditor(EditorViewController& editorVC, DocumentTab& tab);
    void textDidChange(DocumentTab& tab);
    void openLinkedDocument(const QString& path, const QString& fragment);
    void updateTitle();
    std::shared_ptr<DocumentTab> shared(const DocumentTab& tab) const;

    // Opening and loading (WorkspaceWindowControllerLoading.cpp).
    struct Loaded
    {
        std::shared_ptr<MarkdownFile> file;
        QString text;
        std::optional<MarkdownImporter::Result> prepared;
        bool sourceFirst = false;
    };
    void finishLoad(DocumentTab& tab);
    void failOpen(DocumentTab& tab, const QString& message);
    DocumentTab& makeTab(std::optional<int> index);
    void loadUntitled(DocumentTab& tab, const std::optional<QString>& markdown);
    DocumentTab* tabShowing(const QString& path) const;
    std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> tabsBelow(
        const QString& path, const QString& to) const;

    // The tab list (WorkspaceWindowControllerTabs.cpp).
    void tabDidBecomeCurrent();
    void suspendBackgroundTabs();
    void refreshTabStrip();
    void confirmAndRemove(std::vector<std::weak_ptr<DocumentTab>> remaining);

    // The side panes (WorkspaceWindowControllerPanes.cpp).
    void setInspector(std::optional<InspectorKind> kind);
    void applyInspectorKind(InspectorKind kind);
    void setPaneWidth(QWidget* pane, int width);
    void widenWindow(QWidget* pane, Motion motion);
    void narrowWindow(QWidget* pane);
    void panesDidResize();
    void settlePanes();
    void returnFocusToDocument(const QWidget* leaving);
    void focusDocument();
    void focusComposer();
    void rememberInspector();
    void updatePaneButtons();
    void updateButtons(EditorViewController& pane);
    // Navigation: the sidebar, the outline and quick open (WorkspaceWindowControllerPanes.cpp).
    void wireWorkspaceCallbacks();
    void selectionDidChange();
    bool showsOutline() const;
    int caretLocation();
    void openFromSidebar(const QString& path);
    void chooseWorkspaceFolder();
    void ensureWorkspaceRoot();
    void rebuildIndex();
    void indexRoot(const QString& root);

    // The assistant (WorkspaceWindowControllerAssistant.cpp).
    std::optional<CommandState> validateAssistantCommand(const Command& command) const;
    bool performAssistantCommand(const Command& command);
    void assistantContextDidChange();

    int delay(int milliseconds) const;

    // Saving (WorkspaceWindowControllerSaving.cpp).
    void draftTimerFired(DocumentTab& tab);
    void storeDraft(DocumentTab& tab);
    void write(DocumentTab& tab, bool saveAs,
        std::function<std::expected<std::shared_ptr<MarkdownFile>, MarkdownFile::FileError>()>
            target);
    void finishWrite(
        const std::expected<std::shared_ptr<MarkdownFile>, MarkdownFile::FileError>& result,
        DocumentTab& tab, int revision, bool saveAs);
    void showSaveFailure(DocumentTab& tab, const MarkdownFile::FileError& error, bool saveAs);
    void showSaveNotice(
        DocumentTab& tab, const QString& message, const QList<NoticeBanner::Action>& actions);
    void clearSaveNotice(DocumentTab& tab);
    NoticeBanner::Action saveAsAction(DocumentTab& tab);
    static bool asksBeforeWriting(MarkdownFile::FileError::Kind kind);
    void askBeforeWriting(DocumentTab& tab, MarkdownFile::FileError::Kind kind,
        std::vector<std::function<void(bool)>> waiting);
    void writeAnyway(DocumentTab& tab, MarkdownFile::FileError::Kind kind, Completion completion);
    static bool writeGranted(const DocumentTab& tab, MarkdownFile::FileError::Kind kind);
    NoticeBanner::Action writeAnywayAction(DocumentTab& tab, MarkdownFile::FileError::Kind kind);
    static QString writeAnywayTitle(MarkdownFile::FileError::Kind kind);
    QFileDialog* makeSavePanel(DocumentTab& tab);
    bool isShownElsewhere(const DocumentTab& tab, const QString& path) const;
    void commitComposition(DocumentTab& tab);

    // Files read by a guess (WorkspaceWindowControllerEncoding.cpp).
    static bool holdsAutosave(const DocumentTab& tab);
    void showReadingNotice(DocumentTab& tab);
    void hideReadingNotice(DocumentTab& tab);

    // Closing (WorkspaceWindowControllerClosing.cpp).
    QMessageBox* makeSaveChangesAlert(DocumentTab& tab);
    QMessageBox* makeSaveUntitledAlert();
    void closeTabsInTurn(
        std::vector<std::weak_ptr<DocumentTab>> snapshot, size_t index, Completion completion);
    void windowShouldClose();
    void windowWillClose();

    // Sheets: one at a time, window-modal, answered asynchronously.
    void presentSheet(QDialog* dialog);

    // Outside changes (WorkspaceWindowControllerOutsideChanges.cpp).
    void externalWatcherReported();
    void showConflictBanner(DocumentTab& tab, const MarkdownFile::ExternalChange& change,
        const std::shared_ptr<MarkdownFile>& file);
    void offerSaveAs(DocumentTab& tab);
    void showTrashedBanner(DocumentTab& tab);
    void windowDidBecomeKey();
    void windowDidResignKey();

    static const std::vector<WorkspaceWindowController*>& liveWindows();

    std::unique_ptr<QMainWindow> m_window;
    QSplitter* m_splitter = nullptr;
    SidebarViewController* m_sidebar = nullptr;
    EditorContainerViewController* m_container = nullptr;
    InspectorViewController* m_inspector = nullptr;
    std::unique_ptr<WindowAssistant> m_assistant;
    OutlineViewController* m_outline = nullptr;
    std::unique_ptr<WorkspaceIndex> m_index;
    std::optional<QString> m_indexRoot;
    std::unique_ptr<QuickOpenController> m_quickOpen;
    QTimer* m_outlineTimer = nullptr;
    bool m_outlineInProgress = false;
    bool m_outlineAgain = false;
    std::optional<QString> m_workspaceRoot;
    std::vector<std::shared_ptr<DocumentTab>> m_tabs;
    std::shared_ptr<DocumentTab> m_current;
    bool m_lastSidebarCollapsed = true;
    bool m_lastInspectorCollapsed = true;
    std::vector<std::pair<const QWidget*, Widening>> m_widened;
    int m_widenedWindowWidth = 0;
    int m_sidebarWidth = 0; // as last shown
    int m_inspectorWidth = 0;
    Timing m_timing;
    QPointer<QDialog> m_sheet;
    std::vector<std::pair<std::weak_ptr<DocumentTab>, int>> m_closeApproval;
    bool m_closeInProgress = false;
    bool m_closeAccepted = false;
    std::map<QString, std::unique_ptr<FileWatcher>> m_externalWatchers; // by folder
    QTimer m_externalCheck; // coalesces the watchers' reports
    bool m_externalCheckInProgress = false;
    bool m_externalCheckAgain = false;
    int m_externalChecksStarted = 0;
    std::shared_ptr<WorkCancellation> m_exportTask; // the running export or print
};

} // namespace wendroft
