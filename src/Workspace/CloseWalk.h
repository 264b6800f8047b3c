#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMessageBox;

namespace wendroft {

class DocumentTab;
class TabSaver;
class WindowHost;

// What closing a tab or the window asks first, and the walk over all tabs that settles each in
// turn: saved, let go while changed, or kept. Main thread only.
class CloseWalk : public QObject
{
public:
    using Completion = std::function<void(bool)>;

    CloseWalk(WindowHost& host, TabSaver& saver);
    CloseWalk(const CloseWalk&) = delete;
    CloseWalk& operator=(const CloseWalk&) = delete;

    // Whether closing the tab asks the user first.
    bool needsPrompt(DocumentTab& tab);
    // Settles one tab: saves it or asks; true when it may go.
    void confirmClose(DocumentTab& tab, Completion completion);
    // Settles every tab in order; true when the window may close.
    void prepareToClose(Completion completion);
    // Every changed tab is saved or let go at the revision it shows.
    bool isCloseApproved() const;

private:
    QMessageBox* makeSaveChangesAlert(DocumentTab& tab);
    QMessageBox* makeSaveUntitledAlert();
    void closeTabsInTurn(
        std::vector<std::weak_ptr<DocumentTab>> snapshot, size_t index, Completion completion);

    WindowHost& m_host;
    TabSaver& m_saver;
    std::vector<std::pair<std::weak_ptr<DocumentTab>, int>> m_approval; // tab, revision let go
};

} // namespace wendroft
