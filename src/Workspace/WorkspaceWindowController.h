#pragma once

#include "BlockModel/OutlineItem.h"
#include "Document/MarkdownFile.h"
#include "Workspace/DocumentWindow.h"
#include "Workspace/InspectorViewController.h"
#include "Workspace/SidePanes.h"
#include "Workspace/TabList.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WindowHost.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QMainWindow;
class QMenu;

namespace wendroft {

class AssistantSlot;
class CloseWalk;
class DocumentTab;
class EditorContainerViewController;
class EditorController;
class EditorViewController;
class OutlineRefresher;
class OutlineViewController;
class OutsideChangeMonitor;
class ReadingNotice;
class SidebarViewController;
class TabClosing;
class TabExporter;
class TabLoader;
class UserDefaults;
class WindowAssistant;
class WindowLifecycle;
class WorkspaceFolder;

// One document window: the tab strip and the current tab's editor between the sidebar and the
// inspector, the window's tabs (never none, exactly one current), and where documents open, load
// and go. Files are read, decoded and imported on the document-loading queue; only installing the
// result touches an editor. The tab list, loading, saving, closing, outside changes, reading
// notices, export, the outline's refresh, the side panes, the workspace folder, the window's
// activation and close, the closing of tabs and the assistant's place are helpers of their own,
// each served through WindowHost or the window's narrow accessors. Main thread only.
class WorkspaceWindowController : public DocumentWindow, private WindowHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceWindowController)

public:
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 360;

    // Tests shorten every delay of the window by `scale`.
    struct Timing
    {
        double scale = 1.0;
    };

    explicit WorkspaceWindowController(QObject* parent = nullptr);
    WorkspaceWindowController(QObject* parent, Timing timing);
    ~WorkspaceWindowController() override;

    QMainWindow* window() const override;
    std::optional<QString> workspaceRoot() const override;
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
    // A file or folder was renamed or moved: its tabs follow it.
    void fileMoved(const QString& from, const QString& to);
    // A file or folder went to the Trash: its clean tabs go, changed ones keep their text.
    void fileTrashed(const QString& path);
    void select(DocumentTab& tab, bool synchronously) override;
    void selectTab(int index);
    void cycleTab(int delta);
    void selectTabByNumber(int number);
    void newTab();
    void moveTab(int from, int to);
    QStringList tabTitles() const { return m_tabList.titles(); }
    QString documentTitle(DocumentTab& tab) override;

    // Lists the current document's headings in the outline panel while it shows.
    void refreshOutline();

    SidebarViewController* sidebar() const { return m_sidebar; }
    OutlineViewController* outline() const { return m_outline; }
    const std::vector<std::shared_ptr<DocumentTab>>& tabs() const override
    {
        return m_tabList.tabs();
    }
    DocumentTab& current() const override { return m_tabList.current(); }
    int currentIndex() const { return m_tabList.currentIndex(); }
    EditorViewController& editorVC();
    EditorContainerViewController* container() const { return m_container; }
    // The window-modal dialog in front of the window: an alert, a save panel or the print dialog.
    QDialog* sheet() const override;

    // The window's helpers.
    SidePanes& panes() const { return *m_panes; }
    WorkspaceFolder& folder() const { return *m_folder; }
    TabSaver& saver() const { return *m_saver; }
    CloseWalk& closeWalk() const { return *m_closeWalk; }
    OutsideChangeMonitor& outsideChanges() const { return *m_outsideChanges; }
    TabExporter& exporter() const { return *m_exporter; }
    TabLoader& loader() const { return *m_loader; }
    TabClosing& tabClosing() const { return *m_closing; }
    // The window's assistant once it has one.
    AssistantSlot& assistantSlot() const { return *m_assistantSlot; }

private:
    // Construction and wiring (WorkspaceWindowController.cpp).
    void buildWindow();
    void wireTabStrip();
    void wire(DocumentTab& tab);
    void wireEditor(EditorViewController& editorVC, DocumentTab& tab);
    void textDidChange(DocumentTab& tab);
    void openLinkedDocument(const QString& path, const QString& fragment);
    void updateTitle();

    // What the helpers ask of the window.
    std::shared_ptr<DocumentTab> shared(const DocumentTab& tab) const override;
    bool showsElsewhere(const DocumentTab& tab, const QString& path) const override;
    void presentSheet(QDialog* dialog) override;
    int delay(int milliseconds) const override;
    void tabDidChange(DocumentTab& tab) override;
    void tabWasReloaded(DocumentTab& tab) override;

    // Opening and loading (WorkspaceWindowControllerLoading.cpp).
    void finishLoad(DocumentTab& tab);
    void failOpen(DocumentTab& tab, const QString& message);
    DocumentTab& makeTab(std::optional<int> index);
    void loadUntitled(DocumentTab& tab, const std::optional<QString>& markdown);
    DocumentTab* tabShowing(const QString& path) const;
    std::vector<std::pair<std::shared_ptr<DocumentTab>, QString>> tabsBelow(
        const QString& path, const QString& to) const;

    // Choosing and closing tabs (WorkspaceWindowControllerTabs.cpp).
    void tabDidBecomeCurrent();
    void refreshTabStrip();

    // Navigation: the sidebar, the outline and quick open
    // (WorkspaceWindowControllerNavigation.cpp).
    void wireWorkspaceCallbacks();
    void openFromSidebar(const QString& path);

    static const std::vector<WorkspaceWindowController*>& liveWindows();

    std::unique_ptr<QMainWindow> m_window;
    SidebarViewController* m_sidebar = nullptr;
    EditorContainerViewController* m_container = nullptr;
    InspectorViewController* m_inspector = nullptr;
    std::unique_ptr<SidePanes> m_panes;
    std::unique_ptr<AssistantSlot> m_assistantSlot;
    OutlineViewController* m_outline = nullptr;
    std::unique_ptr<OutlineRefresher> m_outlineRefresher;
    std::unique_ptr<WorkspaceFolder> m_folder;
    TabList m_tabList;
    Timing m_timing;
    QPointer<QDialog> m_sheet;
    std::unique_ptr<ReadingNotice> m_readingNotice;
    std::unique_ptr<TabSaver> m_saver;
    std::unique_ptr<OutsideChangeMonitor> m_outsideChanges;
    std::unique_ptr<CloseWalk> m_closeWalk;
    std::unique_ptr<TabExporter> m_exporter;
    std::unique_ptr<TabLoader> m_loader;
    std::unique_ptr<TabClosing> m_closing;
    std::unique_ptr<WindowLifecycle> m_lifecycle;
};

} // namespace wendroft
