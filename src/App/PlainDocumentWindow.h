/*
 * Declares a DocumentWindow that keeps its documents as Tab records beside a QTabWidget in one
 * QMainWindow. The public overrides speak in paths, indexes and commands, while the private
 * helpers pass Tab references among themselves. Closing, asking and saving take a Completion
 * instead of returning a result, so a caller goes on from there.
 */
#pragma once

#include "Document/MarkdownFile.h"
#include "Workspace/DocumentWindow.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <vector>

class QMainWindow;
class QMessageBox;
class QPlainTextEdit;
class QTabWidget;

namespace wendroft {

// A document window of plain text tabs: files open, save, keep drafts and answer the quit flow,
// until the workspace window with the rich editor takes its place.
class PlainDocumentWindow : public DocumentWindow
{
    Q_OBJECT

public:
    explicit PlainDocumentWindow(QObject* parent = nullptr);
    ~PlainDocumentWindow() override;

    QMainWindow* window() const override;
    std::optional<QString> workspaceRoot() const override { return m_root; }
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

    // Narrowed to int to match currentIndex() and the index parameters below.
    int tabCount() const { return int(m_tabs.size()); }
    int currentIndex() const;
    QPlainTextEdit* editor(int index) const;
    bool isDirty(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Only declared here, so the destructor has to be defined where Tab is complete: deleting what
    // a unique_ptr holds needs the full type.
    struct Tab;

    Tab* current() const;
    Tab& makeTab();
    Tab& reusableOrNewTab();
    void select(Tab& tab);
    void load(Tab& tab);
    void setText(Tab& tab, const QString& text, bool clean);
    void closeTab(Tab& tab);
    void updateTitle();
    QString title(const Tab& tab) const;
    static std::optional<QString> location(const Tab& tab);
    static bool isDirty(const Tab& tab);
    bool needsPrompt(const Tab& tab) const;

    void confirmClose(Tab& tab, Completion completion);
    void ask(Tab& tab, Completion completion);
    void save(Tab& tab, Completion completion);
    void presentSavePanel(Tab& tab, Completion completion);
    void closeTabs(size_t index, Completion completion);
    void storeDraft(Tab& tab);

    // Members are destroyed in reverse order, so tabs still in m_tabs after the destructor's body
    // go before the window does.
    std::unique_ptr<QMainWindow> m_window;
    QTabWidget* m_tabWidget = nullptr;
    // Each tab has its own allocation, so a Tab reference held by a helper stays valid when the
    // vector grows; it ends when that tab is erased.
    std::vector<std::unique_ptr<Tab>> m_tabs;
    std::optional<QString> m_root;
    // Turns null by itself once the message box is deleted, so test it before use.
    QPointer<QMessageBox> m_sheet;
    bool m_closeAccepted = false;
    bool m_closing = false;
};

} // namespace wendroft
