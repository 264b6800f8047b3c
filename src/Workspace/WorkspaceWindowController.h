#pragma once

#include "Document/MarkdownFile.h"
#include "Editor/Model/OutlineItem.h"
#include "Markdown/MarkdownImporter.h"
#include "Workspace/DocumentWindow.h"
#include "Workspace/InspectorViewController.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QMainWindow;
class QMenu;
class QMessageBox;
class QRect;
class QSplitter;

namespace wendroft {

class DocumentTab;
class EditorContainerViewController;
class EditorController;
class EditorViewController;
class SerialQueue;
class UserDefaults;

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
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 360;

    // What a tab's title is made from.
    struct TitleSource
    {
        std::optional<QString> fileURL; // loaded or deferred
        bool isLoaded = false;
        std::optional<QString> recoveredFrom;
    };

    explicit WorkspaceWindowController(QObject* parent = nullptr);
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

    std::optional<CommandState> validateCommand(const Command& command) override;
    bool performCommand(const Command& command) override;

    // Shows a file here: selects the tab showing it, else gives it the current tab when that is
    // pristine untitled or a new one. False when a synchronous load failed.
    bool openFile(const QString& path, bool load, bool synchronously);
    // Loads the tab's deferred file, at once or on the loading queue. False only when a
    // synchronous load failed.
    bool loadTab(DocumentTab& tab, bool synchronously);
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

    const std::vector<std::shared_ptr<DocumentTab>>& tabs() const { return m_tabs; }
    DocumentTab& current() const { return *m_current; }
    int currentIndex() const;
    EditorViewController& editorVC();
    EditorContainerViewController* container() const { return m_container; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static SerialQueue& loadingQueue();

    // Construction and wiring (WorkspaceWindowController.cpp).
    void buildWindow();
    void wireTabStrip();
    void wire(DocumentTab& tab);
    void wireEditor(EditorViewController& editorVC, DocumentTab& tab);
    void textDidChange(DocumentTab& tab);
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

    // The tab list (WorkspaceWindowControllerTabs.cpp).
    void tabDidBecomeCurrent();
    void suspendBackgroundTabs();
    void refreshTabStrip();
    void confirmAndRemove(std::vector<std::weak_ptr<DocumentTab>> remaining);

    // Drafts, saving and closing (WorkspaceWindowControllerClosing.cpp).
    void scheduleDraft(DocumentTab& tab);
    void storeDraft(DocumentTab& tab);
    void confirmClose(DocumentTab& tab, Completion completion);
    void ask(DocumentTab& tab, Completion completion);
    void save(DocumentTab& tab, Completion completion);
    void presentSavePanel(DocumentTab& tab, Completion completion);
    void showError(const QString& message);
    void closeTabsInTurn(size_t index, Completion completion);

    std::unique_ptr<QMainWindow> m_window;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    EditorContainerViewController* m_container = nullptr;
    InspectorViewController* m_inspector = nullptr;
    std::optional<QString> m_workspaceRoot;
    std::vector<std::shared_ptr<DocumentTab>> m_tabs;
    std::shared_ptr<DocumentTab> m_current;
    QPointer<QMessageBox> m_sheet;
    std::vector<std::pair<std::weak_ptr<DocumentTab>, int>> m_closeApproval;
    bool m_closeInProgress = false;
    bool m_closeAccepted = false;
};

} // namespace wendroft
