#pragma once

#include "BlockModel/OutlineItem.h"
#include "Document/MarkdownFile.h"
#include "Workspace/DocumentWindow.h"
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
class MovedFiles;
class OutlineRefresher;
class OutlineViewController;
class OutsideChangeMonitor;
class ReadingNotice;
class SidebarViewController;
class TabClosing;
class TabExporter;
class TabLoader;
class TabOpener;
class TabSwitcher;
class WindowAssistant;
class WindowLifecycle;
class WorkspaceFolder;

// One document window: the tab strip and the current tab's editor between the sidebar and the
// inspector, and the window's tabs (never none, exactly one current). It builds and wires the
// window; the tab list, where documents open, loading, choosing tabs, saving, closing, outside
// changes, moved files, reading notices, export, the outline's refresh, the side panes, the
// workspace folder, the window's activation and close, the closing of tabs and the assistant's
// place are helpers of their own, each served through WindowHost or the window's narrow
// accessors. Main thread only.
class WorkspaceWindowController : public DocumentWindow, private WindowHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceWindowController)

public:
    // Tests shorten every delay of the window by `scale`, and may call cheap saves costly.
    struct Timing
    {
        double scale = 1.0;
        std::int64_t costlySaveNs = AutosavePacing::kCostlyNs;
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

    // Shows a file here; false when a load at once failed (see TabOpener).
    bool openFile(const QString& path, Loading loading);
    void select(DocumentTab& tab, Loading loading) override;
    void selectTab(int index);
    QStringList tabTitles() const { return m_tabList.titles(); }
    QString documentTitle(DocumentTab& tab) override;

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
    TabOpener& opener() const { return *m_opener; }
    TabSwitcher& switcher() const { return *m_switcher; }
    MovedFiles& movedFiles() const { return *m_movedFiles; }
    // The window's assistant once it has one.
    AssistantSlot& assistantSlot() const { return *m_assistantSlot; }

private:
    void buildWindow();
    void makeTabHelpers();
    void wireTabStrip();
    void wireWorkspaceCallbacks();
    void wire(DocumentTab& tab);
    void wireEditor(EditorViewController& editorVC, DocumentTab& tab);
    void textDidChange(DocumentTab& tab);
    void openLinkedDocument(const QString& path, const QString& fragment);

    // What the helpers ask of the window.
    std::shared_ptr<DocumentTab> shared(const DocumentTab& tab) const override;
    bool showsElsewhere(const DocumentTab& tab, const QString& path) const override;
    void presentSheet(QDialog* dialog) override;
    int delay(int milliseconds) const override;
    void tabDidChange(DocumentTab& tab) override;
    void tabWasReloaded(DocumentTab& tab) override;

    std::unique_ptr<QMainWindow> m_window;
    SidebarViewController* m_sidebar = nullptr;
    EditorContainerViewController* m_container = nullptr;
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
    std::unique_ptr<TabSwitcher> m_switcher;
    std::unique_ptr<TabOpener> m_opener;
    std::unique_ptr<MovedFiles> m_movedFiles;
};

} // namespace wendroft
